#include "screen/key_decoder.h"

#include <string>

#include "screen/charset.h"
#include "screen/keys.h"

namespace screen {

namespace {

int NextByte(KeyDecoder& decoder, int timeoutMs) {
  if (decoder.PushedBack != kByteTimeout) {
    const int byte = decoder.PushedBack;
    decoder.PushedBack = kByteTimeout;
    return byte;
  }
  return decoder.Next(timeoutMs);
}

int TildeKey(int number) {
  switch (number) {
    case 1:
    case 7: return kKeyHome;
    case 2: return kKeyInsert;
    case 3: return kKeyDelete;
    case 4:
    case 8: return kKeyEnd;
    case 5: return kKeyPgUp;
    case 6: return kKeyPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return kKeyF1 + number - 11;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return kKeyF6 + number - 17;
    default: return kKeyNone;
  }
}

// The key of a final letter of CSI or SS3 sequences; kKeyNone if none.
int LetterKey(int letter) {
  switch (letter) {
    case 'A': return kKeyUp;
    case 'B': return kKeyDown;
    case 'C': return kKeyRight;
    case 'D': return kKeyLeft;
    case 'H': return kKeyHome;
    case 'F': return kKeyEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return kKeyF1 + letter - 'P';
    default: return kKeyNone;
  }
}

// After ESC [: parameters, then a final byte. kKeyNone swallows it.
int DecodeCsi(KeyDecoder& decoder) {
  std::string parameters;
  for (;;) {
    const int byte = NextByte(decoder, kSequenceTimeoutMs);
    if (byte < 0) return kKeyNone;
    if (parameters.empty() && byte == '[') {
      // The Linux console's F1 to F5: ESC [ [ A .. E.
      const int letter = NextByte(decoder, kSequenceTimeoutMs);
      return letter >= 'A' && letter <= 'E' ? kKeyF1 + letter - 'A' : kKeyNone;
    }
    if (byte >= 0x40 && byte <= 0x7E) {
      int number = 0;
      for (const char c : parameters) {
        if (c < '0' || c > '9') break;
        number = number * 10 + (c - '0');
        if (number > 1000) break;
      }
      return byte == '~' ? TildeKey(number) : LetterKey(byte);
    }
    if (parameters.size() < 32) parameters.push_back(static_cast<char>(byte));
  }
}

int DecodeEscape(KeyDecoder& decoder) {
  const int byte = NextByte(decoder, kEscapeTimeoutMs);
  if (byte < 0) return kKeyEsc;
  if (byte == '[') return DecodeCsi(decoder);
  if (byte == 'O') {
    const int letter = NextByte(decoder, kSequenceTimeoutMs);
    if (letter == kByteTimeout || letter == kByteEnd) return AltKey('O');
    // Keypad Enter in application mode.
    if (letter == 'M') return kKeyEnter;
    return LetterKey(letter);
  }
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) return AltKey(static_cast<char>(byte));
  // Esc followed quickly by another key: both count.
  decoder.PushedBack = byte;
  return kKeyEsc;
}

// A character typed as UTF-8, as its code page 437 code when it has one.
int DecodeUtf8(KeyDecoder& decoder, int lead) {
  int more = 0;
  char32_t codePoint = 0;
  if (lead >= 0xC0 && lead <= 0xDF) {
    more = 1;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    more = 3;
    codePoint = lead & 0x07;
  } else {
    return kKeyNone;
  }
  for (int k = 0; k < more; ++k) {
    const int byte = NextByte(decoder, kSequenceTimeoutMs);
    if (byte < 0) return kKeyNone;
    if ((byte & 0xC0) != 0x80) {
      decoder.PushedBack = byte;
      return kKeyNone;
    }
    codePoint = (codePoint << 6) | static_cast<char32_t>(byte & 0x3F);
  }
  const int ch = UnicodeToCp437(codePoint);
  return ch >= 0x80 ? ch : kKeyNone;
}

}  // namespace

int DecodeKey(KeyDecoder& decoder) {
  for (;;) {
    const int byte = NextByte(decoder, kWaitForever);
    if (byte == kByteEnd) return kKeyHangup;
    if (byte == kByteTimeout) continue;
    int key = byte;
    if (byte == kKeyEsc) {
      key = DecodeEscape(decoder);
    } else if (byte == kByteDelete) {
      key = kKeyBackspace;
    } else if (byte >= 0x80) {
      key = DecodeUtf8(decoder, byte);
    }
    if (key != kKeyNone) return key;
  }
}

}  // namespace screen
