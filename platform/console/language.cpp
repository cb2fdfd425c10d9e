#include "language.h"

namespace console {

namespace {

// What each control byte asks for. ESC (1Bh) opens a sequence and never gets
// here; every byte the console does not act on shows its glyph, as a PC
// console shows it.
constexpr Op kControls[0x20] = {
    Op::kGlyph,     Op::kGlyph, Op::kGlyph, Op::kGlyph,    // 00h-03h
    Op::kGlyph,     Op::kGlyph, Op::kGlyph, Op::kBell,     // 04h-07h
    Op::kBackspace, Op::kTab,   Op::kLf,    Op::kGlyph,    // 08h-0Bh
    Op::kRight,     Op::kCr,    Op::kGlyph, Op::kGlyph,    // 0Ch-0Fh
    Op::kGlyph,     Op::kGlyph, Op::kGlyph, Op::kGlyph,    // 10h-13h
    Op::kGlyph,     Op::kGlyph, Op::kGlyph, Op::kGlyph,    // 14h-17h
    Op::kGlyph,     Op::kGlyph, Op::kGlyph, Op::kIgnored,  // 18h-1Bh
    Op::kGlyph,     Op::kGlyph, Op::kGlyph, Op::kGlyph,    // 1Ch-1Fh
};

// The sequences ESC[ ... final that the console understands.
struct Final {
  char final;
  Op op;
};
constexpr Final kFinals[] = {
    {'H', Op::kCursorTo},     {'f', Op::kCursorTo},  {'A', Op::kUp},
    {'B', Op::kDown},         {'C', Op::kForward},   {'D', Op::kBack},
    {'J', Op::kEraseDisplay}, {'K', Op::kEraseLine}, {'L', Op::kInsertLines},
    {'M', Op::kDeleteLines},  {'m', Op::kGraphics},  {'s', Op::kSave},
    {'u', Op::kRestore},
};

constexpr uint8_t kEsc = 0x1B;

}  // namespace

void Parser::Reset() {
  state_ = State::kText;
  lead_ = 0;
  paramLength_ = 0;
}

int Parser::Put(uint8_t b, Action out[kMaxActions]) {
  switch (state_) {
    case State::kEscape:
      if (b == '[') {
        state_ = State::kSequence;
        paramLength_ = 0;
        return 0;
      }
      if (b == kEsc) return 0;
      // ESC followed by anything else: the ESC is dropped, the byte is text.
      state_ = State::kText;
      break;
    case State::kSequence:
      if (b >= 0x40 && b <= 0x7E) {
        state_ = State::kText;
        Sequence(static_cast<char>(b), &out[0]);
        return 1;
      }
      if (b >= 0x20 && b < 0x40) {
        if (paramLength_ < kMaxParamBytes) params_[paramLength_++] = static_cast<char>(b);
        return 0;
      }
      // Any other byte breaks the sequence off and goes with it.
      state_ = State::kText;
      out[0] = Action();
      return 1;
    case State::kText: break;
  }

  int n = 0;
  if (lead_ != 0) {
    const uint8_t lead = lead_;
    lead_ = 0;
    if (IsTrail(b)) {
      out[0] = Action();
      out[0].op = Op::kPair;
      out[0].byte = lead;
      out[0].trail = b;
      return 1;
    }
    out[n] = Action();
    out[n].op = Op::kLoneLead;
    out[n].byte = lead;
    ++n;
  }
  if (b == kEsc) {
    state_ = State::kEscape;
    return n;
  }
  out[n++] = Text(b);
  return n;
}

Action Parser::Text(uint8_t b) {
  Action a;
  a.byte = b;
  if (b < 0x20) {
    a.op = kControls[b];
  } else if (b == 0x7F) {
    a.op = Op::kGlyph;
  } else if (IsLead(b)) {
    lead_ = b;
    a.op = Op::kLead;
  } else {
    a.op = Op::kChar;
  }
  return a;
}

void Parser::Sequence(char final, Action* out) const {
  *out = Action();
  // Private sequences ("ESC[>5h", "ESC[?25l") are not the console's.
  if (paramLength_ > 0 && (params_[0] == '?' || params_[0] == '>' || params_[0] == '=')) return;
  Op op = Op::kIgnored;
  for (const Final& f : kFinals)
    if (f.final == final) op = f.op;
  if (op == Op::kIgnored) return;

  // Parameters as numbers; an empty one is absent (its default applies).
  int values[kMaxParams] = {};
  bool present[kMaxParams] = {};
  int count = paramLength_ == 0 ? 0 : 1;
  for (size_t i = 0; i < paramLength_; ++i) {
    const char ch = params_[i];
    if (ch == ';') {
      if (count < kMaxParams) ++count;
    } else if (ch >= '0' && ch <= '9' && values[count - 1] < 10000) {
      values[count - 1] = values[count - 1] * 10 + (ch - '0');
      present[count - 1] = true;
    }
  }
  // A count or a position defaults to 1, and 0 means 1 as well; a mode
  // defaults to 0.
  auto number = [&](int i) { return i < count && present[i] && values[i] > 0 ? values[i] : 1; };
  const int mode = count > 0 && present[0] ? values[0] : 0;

  out->op = op;
  switch (op) {
    case Op::kCursorTo:
      out->n = number(0);
      out->m = number(1);
      break;
    case Op::kEraseDisplay:
    case Op::kEraseLine:
      if (mode > 2) out->op = Op::kIgnored;
      out->n = mode;
      break;
    case Op::kGraphics:
      out->count = count == 0 ? 1 : count;  // "ESC[m" is "ESC[0m"
      for (int i = 0; i < count; ++i) out->values[i] = values[i];
      break;
    case Op::kSave:
    case Op::kRestore: break;
    default:  // moves and line counts
      out->n = number(0);
      break;
  }
}

}  // namespace console
