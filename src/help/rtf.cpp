#include "help/rtf.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kovrin::rtf {

namespace {

// 0x80..0x9F of code page 1252; the five unassigned bytes keep their C1 value
// as the Windows conversion does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Deeper groups than this are counted but share their parent's state, so a
// file of nothing but "{" costs no memory; only a destination started in one
// keeps what it changed, to undo it when the group closes.
constexpr std::size_t kMaxDepth = 512;
constexpr int kMaxParam = 1000000000;

enum class Dest { Text, Skip, FontTable, ColorTable, FieldInst };

struct State {
  CharFormat fmt;
  Align align = Align::Left;
  Dest dest = Dest::Text;
  int uc = 1;      // bytes that stand in for each \u character
  int field = -1;  // the field whose group this is in
};

// Destinations whose text is not part of the document.
bool isSkippedDestination(std::string_view w) {
  static constexpr std::string_view kSkip[] = {"annotation",
                                               "atnauthor",
                                               "atnid",
                                               "author",
                                               "bkmkend",
                                               "bkmkstart",
                                               "buptim",
                                               "colorschememapping",
                                               "comment",
                                               "company",
                                               "creatim",
                                               "datastore",
                                               "docvar",
                                               "doccomm",
                                               "filetbl",
                                               "footer",
                                               "footerf",
                                               "footerl",
                                               "footerr",
                                               "footnote",
                                               "ftncn",
                                               "ftnsep",
                                               "ftnsepc",
                                               "aftncn",
                                               "aftnsep",
                                               "aftnsepc",
                                               "generator",
                                               "header",
                                               "headerf",
                                               "headerl",
                                               "headerr",
                                               "info",
                                               "keywords",
                                               "latentstyles",
                                               "listoverridetable",
                                               "listtable",
                                               "mmathPr",
                                               "nonshppict",
                                               "object",
                                               "operator",
                                               "pgdsctbl",
                                               "pict",
                                               "pn",
                                               "printim",
                                               "revtbl",
                                               "revtim",
                                               "rsidtbl",
                                               "shp",
                                               "stylesheet",
                                               "subject",
                                               "tc",
                                               "themedata",
                                               "title",
                                               "txe",
                                               "userprops",
                                               "wgrffmtfilter",
                                               "xe",
                                               "xmlnstbl",
                                               "objdata",
                                               "blipuid",
                                               "shpinst",
                                               "sp",
                                               "fldtype",
                                               "datafield",
                                               "formfield",
                                               "mhtmltag",
                                               "htmltag",
                                               "passwordhash"};
  return std::find(std::begin(kSkip), std::end(kSkip), w) != std::end(kSkip);
}

bool isLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool startsWithRtfHeader(std::string_view b) {
  std::size_t i = 0;
  while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) ++i;
  return b.substr(i, 5) == "{\\rtf";
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : m_b(bytes) { m_doc.paragraphs.emplace_back(); }

  Document run() {
    while (m_i < m_b.size()) {
      const unsigned char c = static_cast<unsigned char>(m_b[m_i]);
      if (c == '{') {
        ++m_i;
        openGroup();
      } else if (c == '}') {
        ++m_i;
        closeGroup();
      } else if (c == '\\') {
        ++m_i;
        control();
      } else {
        ++m_i;
        m_ignorable = false;
        byte(c);
      }
    }
    finish();
    return std::move(m_doc);
  }

 private:
  // A field: its instruction text and, once its result starts, its link.
  struct Field {
    std::string instruction;
    bool settled = false;
    int link = -1;
  };
  // A control word's number, when it has one.
  struct Param {
    bool given = false;
    int value = 0;
  };
  // The state before a destination that began in a group past the depth limit.
  struct DeepState {
    std::size_t depth;  // the value of m_overflow inside that group
    State outer;
  };

  void openGroup() {
    m_skip = 0;
    m_ignorable = false;
    if (m_stack.size() >= kMaxDepth) {
      ++m_overflow;
      return;
    }
    m_stack.push_back(m_cur);
  }

  void closeGroup() {
    m_skip = 0;
    m_ignorable = false;
    if (m_overflow > 0) {
      if (!m_deep.empty() && m_deep.back().depth == m_overflow) {
        leaveGroup(m_deep.back().outer);
        m_deep.pop_back();
      }
      --m_overflow;
      return;
    }
    if (m_stack.empty()) return;  // a stray "}" changes nothing
    leaveGroup(m_stack.back());
    m_stack.pop_back();
  }

  void leaveGroup(const State& outer) {
    if (m_cur.dest == Dest::ColorTable && m_colorOpen) endColor();
    m_cur = outer;
  }

  // A group past the depth limit shares its parent's state, but a destination
  // it starts must end with it, or the rest of the document would be lost.
  void keepStateOfDeepGroup() {
    if (m_overflow == 0) return;
    if (m_deep.empty() || m_deep.back().depth != m_overflow)
      m_deep.push_back(DeepState{m_overflow, m_cur});
  }

  // A text byte outside of control words.
  void byte(unsigned char c) {
    if (c == '\r' || c == '\n' || c == 0) return;
    if (c == '\t') {
      emit(U'\t');
      return;
    }
    if (c < 0x20) return;
    emit(fromCp1252(c));
  }

  // A character of the text: subject to the \u fallback skip.
  void emit(char32_t cp) {
    if (m_skip > 0) {
      --m_skip;
      return;
    }
    flushSurrogate();
    put(cp);
  }

  // A high surrogate that no low one follows stands for nothing readable.
  void flushSurrogate() {
    if (!m_highSurrogate) return;
    m_highSurrogate = 0;
    put(0xFFFD);
  }

  void put(char32_t cp) {
    switch (m_cur.dest) {
      case Dest::Text:
        appendText(cp);
        break;
      case Dest::Skip:
        break;
      case Dest::FontTable:
        if (cp == U';') {
          m_fontOpen = false;
        } else if (m_fontOpen) {
          appendUtf8(m_doc.fonts.back().name, cp);
        }
        break;
      case Dest::ColorTable:
        if (cp == U';') endColor();
        break;
      case Dest::FieldInst:
        if (m_cur.field >= 0) appendUtf8(m_fields[std::size_t(m_cur.field)].instruction, cp);
        break;
    }
  }

  void appendText(char32_t cp) {
    Paragraph& p = m_doc.paragraphs.back();
    if (p.runs.empty() || p.runs.back().format != m_cur.fmt) p.runs.push_back(Run{m_cur.fmt, {}});
    appendUtf8(p.runs.back().text, cp);
    m_endedWithPar = false;
  }

  void newParagraph() {
    flushSurrogate();
    m_doc.paragraphs.emplace_back();
    m_doc.paragraphs.back().align = m_cur.align;
    m_endedWithPar = true;
  }

  void setAlign(Align a) {
    m_cur.align = a;
    if (m_cur.dest == Dest::Text) m_doc.paragraphs.back().align = a;
  }

  void endColor() {
    m_doc.colors.push_back(m_color);
    m_color = Color{};
    m_colorOpen = false;
  }

  void control() {
    if (m_i >= m_b.size()) return;
    const unsigned char c = static_cast<unsigned char>(m_b[m_i]);
    if (!isLetter(c)) {
      ++m_i;
      symbol(c);
      return;
    }
    const std::size_t start = m_i;
    while (m_i < m_b.size() && isLetter(static_cast<unsigned char>(m_b[m_i]))) ++m_i;
    std::string_view w = m_b.substr(start, std::min<std::size_t>(m_i - start, 32));
    bool hasParam = false;
    int param = 0;
    bool negative = false;
    if (m_i + 1 < m_b.size() && m_b[m_i] == '-' &&
        isDigit(static_cast<unsigned char>(m_b[m_i + 1]))) {
      negative = true;
      ++m_i;
    }
    while (m_i < m_b.size() && isDigit(static_cast<unsigned char>(m_b[m_i]))) {
      hasParam = true;
      // Capped before the next digit could pass it: a long has 32 bits on Windows.
      const int digit = m_b[m_i] - '0';
      param = param <= (kMaxParam - digit) / 10 ? param * 10 + digit : kMaxParam;
      ++m_i;
    }
    if (negative) param = -param;
    if (m_i < m_b.size() && m_b[m_i] == ' ') ++m_i;  // the delimiter belongs to the word
    const bool ignorable = m_ignorable;
    m_ignorable = false;
    word(w, Param{hasParam, param}, ignorable);
  }

  void symbol(unsigned char c) {
    m_ignorable = false;
    switch (c) {
      case '\\':
      case '{':
      case '}':
        emit(c);
        break;
      case '~':
        emit(0x00A0);
        break;
      case '_':
        emit(0x2011);
        break;
      case '-':
        break;  // optional hyphen
      case '*':
        m_ignorable = true;
        break;
      case '\r':
      case '\n':
        if (m_cur.dest == Dest::Text) newParagraph();
        break;
      case '\'':
        hexByte();
        break;
      default:
        break;
    }
  }

  // \'hh: a byte of code page 1252.
  void hexByte() {
    const int hi = m_i < m_b.size() ? hexValue(static_cast<unsigned char>(m_b[m_i])) : -1;
    if (hi < 0) return;
    ++m_i;
    const int lo = m_i < m_b.size() ? hexValue(static_cast<unsigned char>(m_b[m_i])) : -1;
    if (lo < 0) return;
    ++m_i;
    const auto b = static_cast<unsigned char>(hi * 16 + lo);
    if (b != 0) emit(fromCp1252(b));
  }

  void word(std::string_view w, Param param, bool ignorable) {
    if (w == "bin") {
      // Binary data follows; its length is the parameter.
      const std::size_t len = param.value > 0 ? std::size_t(param.value) : 0;
      m_i = std::min(m_b.size(), m_i + len);
      return;
    }
    if (m_cur.dest == Dest::Skip) return;
    if (destination(w, ignorable)) return;
    switch (m_cur.dest) {
      case Dest::FontTable:
        fontTableWord(w, param.value);
        return;
      case Dest::ColorTable:
        colorTableWord(w, param.value);
        return;
      case Dest::FieldInst:
        if (w == "u") unicode(param.value);
        return;
      case Dest::Text:
      case Dest::Skip:
        break;
    }
    if (paragraphWord(w)) return;
    if (characterFormat(w, param)) return;
    specialCharacter(w, param.value);
  }

  // Words that start a destination; true when w is one.
  bool destination(std::string_view w, bool ignorable) {
    enum class Kind { None, FontTable, ColorTable, Field, FieldInst, FieldResult, Skip };
    const Kind kind = w == "fonttbl"                         ? Kind::FontTable
                      : w == "colortbl"                      ? Kind::ColorTable
                      : w == "field"                         ? Kind::Field
                      : w == "fldinst"                       ? Kind::FieldInst
                      : w == "fldrslt"                       ? Kind::FieldResult
                      : ignorable || isSkippedDestination(w) ? Kind::Skip
                                                             : Kind::None;
    if (kind == Kind::None) return false;
    keepStateOfDeepGroup();
    switch (kind) {
      case Kind::FontTable:
        m_cur.dest = Dest::FontTable;
        m_fontOpen = false;
        break;
      case Kind::ColorTable:
        m_cur.dest = Dest::ColorTable;
        m_color = Color{};
        m_colorOpen = false;
        break;
      case Kind::Field:
        m_fields.emplace_back();
        m_cur.field = int(m_fields.size()) - 1;
        break;
      case Kind::FieldInst:
        m_cur.dest = m_cur.field >= 0 ? Dest::FieldInst : Dest::Skip;
        break;
      case Kind::FieldResult:
        m_cur.dest = Dest::Text;
        if (m_cur.field >= 0) {
          const int link = fieldLink(m_fields[std::size_t(m_cur.field)]);
          if (link >= 0) m_cur.fmt.link = link;
        }
        break;
      case Kind::Skip:
        m_cur.dest = Dest::Skip;
        break;
      case Kind::None:
        break;
    }
    return true;
  }

  // A field's link is settled where its result starts, so a field of many
  // result groups reads its instruction once.
  int fieldLink(Field& f) {
    if (!f.settled) {
      f.settled = true;
      std::string target = hyperlinkTarget(f.instruction);
      if (!target.empty()) {
        m_doc.links.push_back(std::move(target));
        f.link = int(m_doc.links.size()) - 1;
      }
      f.instruction = std::string();
    }
    return f.link;
  }

  void fontTableWord(std::string_view w, int param) {
    if (w == "f") {
      m_doc.fonts.push_back(Font{param, {}});
      m_fontOpen = true;
    } else if (w == "u") {
      unicode(param);
    }
  }

  void colorTableWord(std::string_view w, int param) {
    std::uint8_t* part = w == "red"     ? &m_color.red
                         : w == "green" ? &m_color.green
                         : w == "blue"  ? &m_color.blue
                                        : nullptr;
    if (!part) return;
    *part = std::uint8_t(std::clamp(param, 0, 255));
    m_color.automatic = false;
    m_colorOpen = true;
  }

  // Paragraph marks and alignment; true when w is one of them.
  bool paragraphWord(std::string_view w) {
    if (w == "par" || w == "sect" || w == "page" || w == "row") {
      newParagraph();
    } else if (w == "pard" || w == "ql") {
      setAlign(Align::Left);
    } else if (w == "qc") {
      setAlign(Align::Center);
    } else if (w == "qr") {
      setAlign(Align::Right);
    } else if (w == "qj") {
      setAlign(Align::Justify);
    } else {
      return false;
    }
    return true;
  }

  // Bold, italic, underline, size, font and colour; true when w is one of them.
  bool characterFormat(std::string_view w, Param param) {
    static constexpr std::string_view kUnderlines[] = {
        "ul",  "uld",    "uldash",  "uldashd", "uldashdd", "uldb",    "ulth",
        "ulw", "ulwave", "ulhwave", "ulldash", "ulthd",    "ulthdash"};
    CharFormat& f = m_cur.fmt;
    const int p = param.value;
    const bool on = !param.given || p != 0;
    if (w == "b") {
      f.bold = on;
    } else if (w == "i") {
      f.italic = on;
    } else if (std::find(std::begin(kUnderlines), std::end(kUnderlines), w) !=
               std::end(kUnderlines)) {
      f.underline = on;
    } else if (w == "ulnone") {
      f.underline = false;
    } else if (w == "fs") {
      f.halfPoints = p > 0 ? std::clamp(p, 2, 1000) : 24;
    } else if (w == "f") {
      f.font = param.given ? p : -1;
    } else if (w == "cf") {
      f.color = p > 0 ? p : 0;
    } else if (w == "plain") {
      f = CharFormat{.link = f.link};
    } else if (w == "deff") {
      m_doc.defaultFont = p;
    } else {
      return false;
    }
    return true;
  }

  // Line breaks, tabs, named characters and \u.
  void specialCharacter(std::string_view w, int param) {
    struct Named {
      std::string_view word;
      char32_t cp;
    };
    static constexpr Named kNamed[] = {
        {"line", 0x2028},   {"tab", U'\t'},        {"cell", U'\t'},       {"nestcell", U'\t'},
        {"emdash", 0x2014}, {"endash", 0x2013},    {"bullet", 0x2022},    {"lquote", 0x2018},
        {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", U' '},
        {"enspace", U' '},  {"qmspace", U' '}};
    if (w == "u") {
      unicode(param);
    } else if (w == "uc") {
      m_cur.uc = std::clamp(param, 0, 16);
    } else {
      for (const Named& n : kNamed)
        if (n.word == w) {
          emit(n.cp);
          return;
        }
    }
  }

  // \uN: a signed 16-bit value; a pair of surrogates makes one character.
  void unicode(int param) {
    int v = param;
    if (v < 0) v += 65536;
    if (v < 0 || v > 0xFFFF) v = 0xFFFD;
    const auto unit = char32_t(v);
    const int skip = m_cur.uc;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      flushSurrogate();
      m_highSurrogate = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (m_highSurrogate) {
        const char32_t cp = 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (unit - 0xDC00);
        m_highSurrogate = 0;
        put(cp);
      } else {
        put(0xFFFD);
      }
    } else {
      flushSurrogate();
      if (unit != 0) put(unit);
    }
    m_skip = skip;
  }

  void finish() {
    auto& ps = m_doc.paragraphs;
    // The last paragraph mark closes the last paragraph; it opens no empty one.
    if (m_endedWithPar && ps.size() > 1 && ps.back().runs.empty()) ps.pop_back();
  }

  std::string_view m_b;
  std::size_t m_i = 0;
  Document m_doc;
  std::vector<State> m_stack;
  State m_cur;
  std::size_t m_overflow = 0;
  std::vector<DeepState> m_deep;
  int m_skip = 0;
  bool m_ignorable = false;
  bool m_fontOpen = false;
  bool m_colorOpen = false;
  bool m_endedWithPar = false;
  char32_t m_highSurrogate = 0;
  Color m_color;
  std::vector<Field> m_fields;
};

Document parsePlain(std::string_view b) {
  Document doc;
  doc.isRtf = false;
  doc.paragraphs.emplace_back();
  for (std::size_t i = 0; i < b.size(); ++i) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < b.size() && b[i + 1] == '\n') ++i;
      doc.paragraphs.emplace_back();
      continue;
    }
    if (c < 0x20 && c != '\t') continue;
    auto& runs = doc.paragraphs.back().runs;
    if (runs.empty()) runs.emplace_back();
    appendUtf8(runs.back().text, fromCp1252(c));
  }
  return doc;
}

}  // namespace

const Font* Document::font(int number) const {
  for (const Font& f : fonts)
    if (f.number == number) return &f;
  return nullptr;
}

char32_t fromCp1252(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kCp1252High[byte - 0x80];
  return byte;
}

void appendUtf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

std::string hyperlinkTarget(std::string_view ins) {
  auto skipBlanks = [&](std::size_t& i) {
    while (i < ins.size() && (ins[i] == ' ' || ins[i] == '\t' || ins[i] == '\r' || ins[i] == '\n'))
      ++i;
  };
  std::size_t i = 0;
  skipBlanks(i);
  constexpr std::string_view kWord = "HYPERLINK";
  if (ins.size() - i < kWord.size()) return {};
  for (std::size_t k = 0; k < kWord.size(); ++k)
    if ((ins[i + k] & ~0x20) != kWord[k]) return {};
  i += kWord.size();
  bool local = false;
  std::string target;
  while (i < ins.size()) {
    skipBlanks(i);
    if (i >= ins.size()) break;
    if (ins[i] == '\\') {  // a switch: \l names a place in the document
      if (i + 1 < ins.size() && (ins[i + 1] == 'l' || ins[i + 1] == 'L')) local = true;
      i += 2;
      while (i < ins.size() && ins[i] != ' ' && ins[i] != '"') ++i;
      continue;
    }
    std::string arg;
    if (ins[i] == '"') {
      ++i;
      while (i < ins.size() && ins[i] != '"') arg += ins[i++];
      ++i;
    } else {
      while (i < ins.size() && ins[i] != ' ' && ins[i] != '\t') arg += ins[i++];
    }
    if (target.empty() && !arg.empty()) {
      target = arg;
      if (!local) break;
    } else if (local && !arg.empty()) {
      target = arg;
      break;
    }
  }
  if (target.empty()) return {};
  return local ? "#" + target : target;
}

Document parse(std::string_view bytes) {
  if (!startsWithRtfHeader(bytes)) return parsePlain(bytes);
  return Reader(bytes).run();
}

std::string plainText(const Document& doc) {
  std::string out;
  for (std::size_t p = 0; p < doc.paragraphs.size(); ++p) {
    if (p) out += '\n';
    for (const Run& r : doc.paragraphs[p].runs) out += r.text;
  }
  return out;
}

}  // namespace kovrin::rtf
