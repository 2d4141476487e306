#include "cli/terminal_text.h"

#include "net/code_pages.h"

namespace bv::cli {
namespace {

constexpr char32_t kEscape = 0x1B;
constexpr char32_t kBell = 0x07;
constexpr char32_t kDelete = 0x7F;
constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// One character of the text: its code point (kNotUtf8 for a byte that starts no
// well-formed sequence, which then stands alone) and its length in bytes.
struct Character {
  char32_t code = 0;
  std::size_t length = 1;
};

Character Decode(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return {kNotUtf8, 1};
  }
  if (text.size() - at < length) return {kNotUtf8, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {kNotUtf8, 1};
    code = (code << 6) | (byte(i) & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (code < least || code > 0x10FFFF || surrogate) return {kNotUtf8, 1};
  return {code, length};
}

enum class Sequence {
  ControlSequence,  // CSI: parameters, intermediates, one final byte
  String,           // OSC, DCS, SOS, PM, APC: up to BEL or the string terminator
  Escape,           // ESC, intermediates, one final byte
};

// What the character after ESC (or a C1 introducer itself) starts.
Sequence StartedBy(char32_t code) {
  switch (code) {
    case '[':
    case 0x9B:
      return Sequence::ControlSequence;
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_':
    case 0x9D:
    case 0x90:
    case 0x98:
    case 0x9E:
    case 0x9F:
      return Sequence::String;
    default:
      return Sequence::Escape;
  }
}

class Cleaner {
 public:
  Cleaner(std::string_view text, LineBreaks breaks) : text_(text), breaks_(breaks) {}

  std::string Run() {
    while (at_ < text_.size()) {
      const Character c = Next();
      if (c.code == kEscape) {
        if (at_ >= text_.size()) break;
        const Character after = Next();
        Skip(StartedBy(after.code), after.code);
      } else if (c.code >= 0x80 && c.code <= 0x9F) {
        const Sequence started = StartedBy(c.code);
        if (started != Sequence::Escape) Skip(started, c.code);
      } else if (c.code == '\n' || c.code == '\t') {
        out_ += breaks_ == LineBreaks::Keep ? static_cast<char>(c.code) : ' ';
      } else if (c.code >= 0x20 && c.code != kDelete && c.code != kNotUtf8) {
        out_.append(text_.substr(at_ - c.length, c.length));
      }
    }
    return std::move(out_);
  }

 private:
  Character Next() {
    const Character c = Decode(text_, at_);
    at_ += c.length;
    return c;
  }

  // Drops the rest of a sequence whose introducer (`introducer`: the character
  // after ESC, or the C1 control) has been read.
  void Skip(Sequence sequence, char32_t introducer) {
    switch (sequence) {
      case Sequence::ControlSequence:
        // Parameter and intermediate bytes, then the final byte.
        while (at_ < text_.size()) {
          const Character c = Next();
          if (c.code < 0x20 || c.code > 0x3F) return;
        }
        return;
      case Sequence::String:
        // Up to BEL, ESC \ or the C1 terminator; an unterminated one runs to the
        // end of the text, as it would on the terminal.
        while (at_ < text_.size()) {
          const Character c = Next();
          if (c.code == kBell || c.code == 0x9C) return;
          if (c.code == kEscape) {
            if (at_ < text_.size() && text_[at_] == '\\') ++at_;
            return;
          }
        }
        return;
      case Sequence::Escape:
        // ESC, intermediate bytes (0x20 .. 0x2F), one final byte: the introducer
        // read was the final byte unless it was an intermediate.
        for (char32_t code = introducer; code >= 0x20 && code <= 0x2F && at_ < text_.size();)
          code = Next().code;
        return;
    }
  }

  std::string_view text_;
  LineBreaks breaks_;
  std::size_t at_ = 0;
  std::string out_;
};

}  // namespace

std::string PrintableText(std::string_view utf8, LineBreaks breaks) {
  return Cleaner(utf8, breaks).Run();
}

std::string SiteText(const std::string& text, LineBreaks breaks) {
  return PrintableText(AnsiToUtf8(text), breaks);
}

}  // namespace bv::cli
