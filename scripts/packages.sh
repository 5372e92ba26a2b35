# Sourced by the scripts: installs Debian packages for the tools that are
# missing. Usage: ensure_packages "command-or-file:package" ...
ensure_packages() {
  local wanted=() item probe package
  for item in "$@"; do
    probe=${item%%:*}
    package=${item#*:}
    if [[ $probe == /* ]]; then
      [[ -e $probe ]] && continue
    else
      command -v "$probe" >/dev/null 2>&1 && continue
    fi
    wanted+=("$package")
  done
  ((${#wanted[@]} == 0)) && return 0
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "Missing packages and no apt-get to install them: ${wanted[*]}" >&2
    return 1
  fi
  local sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  echo "Installing ${wanted[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${wanted[@]}"
}
