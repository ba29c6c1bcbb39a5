/*
 * Translates the filter grammar into a parameterized WHERE clause. Parser reads one token ahead:
 * Advance fills tok_, and Expr, Term and Factor descend by precedence (OR, then AND, then a
 * parenthesis or comparison). They append to out_.where and put each literal into out_.params as a
 * '?'. Columns and operators are copied only from fixed lists; dates become OLE doubles and LIKE
 * texts are rewritten as engine patterns. BindFilter binds the params in order; FindMarker and
 * SubstituteDay find and replace the day marker outside quoted text.
 */
#include "ledgerview/filter/filter_sql.h"

#include <charconv>
#include <optional>

#include "ledgerview/filter/filter_dates.h"

namespace kex::ledgerview {
namespace {

// Each '(' recurses through Factor into Expr once, so this limit bounds the recursion depth.
constexpr int kMaxDepth = 64;

enum class Tok { kEnd, kOpen, kClose, kWord, kOp, kInt, kReal, kText, kDate };

struct Token {
  Tok kind = Tok::kEnd;
  std::size_t pos = 0;     // where it starts in the text
  std::string_view word;   // kWord, kOp
  SqlValue value;          // kInt, kReal, kText, kDate (as an OLE double)
};

// ASCII only: any other byte falls through Advance to "unexpected character".
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The columns and operators that may appear, spelled as the output uses them.
constexpr std::string_view kColumns[] = {"ID", "Type", "Message", "MessageTime"};
// "<=" and ">=" are single tokens from Advance, and "LIKE" arrives as a word token.
constexpr std::string_view kOperators[] = {"=", "<", "<=", ">", ">=", "LIKE"};

// Returns the list's own view, so out_.where copies text from these constants rather than from the
// input.
std::optional<std::string_view> Whitelisted(std::string_view word,
                                            std::initializer_list<std::string_view> list) {
  for (std::string_view w : list) {
    if (w == word) return w;
  }
  return std::nullopt;
}

// The recordset filter's LIKE pattern as the engine's, with '\' as escape.
std::string LikePattern(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size());
  for (char c : pattern) {
    // '*' becomes '%', while '_' and '\' are escaped to be taken literally, e.g. "a*b_c" becomes
    // "a%b\_c".
    if (c == '*') {
      out += '%';
    } else if (c == '_' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // The first Advance primes tok_. A text that is empty or only spaces fails, and so does anything
  // left after the expression.
  Result<SqlFilter> Run() {
    Status st = Advance();
    if (st.ok() && tok_.kind == Tok::kEnd) st = Fail("empty filter");
    if (st.ok()) st = Expr(0);
    if (st.ok() && tok_.kind != Tok::kEnd) st = Fail("unexpected text");
    if (!st.ok()) return st;
    return std::move(out_);
  }

 private:
  // The offset is the start of the current token.
  Status Fail(std::string_view what) const {
    std::string msg = "filter: ";
    msg += what;
    msg += " at offset ";
    msg += std::to_string(tok_.pos);
    return Status::InvalidArgument(std::move(msg));
  }

  Status Advance() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    tok_ = Token{};
    tok_.pos = pos_;
    if (pos_ >= text_.size()) return Status::Ok();
    const char c = text_[pos_];
    if (c == '(' || c == ')') {
      tok_.kind = c == '(' ? Tok::kOpen : Tok::kClose;
      ++pos_;
      return Status::Ok();
    }
    if (IsLetter(c)) {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && IsLetter(text_[pos_])) ++pos_;
      // A name running into a digit or '_' is refused, not split: "ID2" fails.
      if (pos_ < text_.size() && (IsDigit(text_[pos_]) || text_[pos_] == '_')) {
        return Fail("unknown name");
      }
      tok_.kind = Tok::kWord;
      tok_.word = text_.substr(start, pos_ - start);
      return Status::Ok();
    }
    if (c == '=' || c == '<' || c == '>') {
      // '=' is always one character. "<>" becomes "<" followed by a ">" token, which Factor then
      // refuses as a value.
      const std::size_t len = (c != '=' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '=') ? 2 : 1;
      tok_.kind = Tok::kOp;
      tok_.word = text_.substr(pos_, len);
      pos_ += len;
      return Status::Ok();
    }
    // '-' starts a number only when a digit follows.
    if (IsDigit(c) || (c == '-' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) {
      KEX_RETURN_IF_ERROR(Number());
      // "1OR" or "1x" is no number of the dialog's.
      if (pos_ < text_.size() && (IsLetter(text_[pos_]) || text_[pos_] == '.')) {
        return Fail("bad number");
      }
      return Status::Ok();
    }
    if (c == '\'') return Quoted();
    if (c == '#') return DateLiteral();
    return Fail("unexpected character");
  }

  Status Number() {
    const std::size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    bool real = false;
    // A fraction is read only when a digit follows the dot; in "1." the dot is left behind and
    // Advance refuses it.
    if (pos_ + 1 < text_.size() && text_[pos_] == '.' && IsDigit(text_[pos_ + 1])) {
      real = true;
      ++pos_;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (real) {
      double v = 0;
      auto [end, ec] = std::from_chars(first, last, v);
      if (ec != std::errc() || end != last) return Fail("bad number");
      tok_.kind = Tok::kReal;
      tok_.value = v;
    } else {
      int64_t v = 0;
      // An integer that does not fit int64 gives result_out_of_range and so "bad number".
      auto [end, ec] = std::from_chars(first, last, v);
      if (ec != std::errc() || end != last) return Fail("bad number");
      tok_.kind = Tok::kInt;
      tok_.value = v;
    }
    return Status::Ok();
  }

  Status Quoted() {
    std::string value;
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) return Fail("unterminated text");
      const char c = text_[pos_++];
      if (c != '\'') {
        value += c;
      } else if (pos_ < text_.size() && text_[pos_] == '\'') {
        value += '\'';
        ++pos_;
      } else {
        break;
      }
    }
    tok_.kind = Tok::kText;
    tok_.value = std::move(value);
    return Status::Ok();
  }

  Status DateLiteral() {
    // The literal ends at the next '#'; there is no escape for it.
    const std::size_t close = text_.find('#', pos_ + 1);
    if (close == std::string_view::npos) return Fail("unterminated date");
    const std::string_view inner = text_.substr(pos_ + 1, close - pos_ - 1);
    std::optional<DateTime> value;
    // A plain date first, taken as midnight, then "date time". An unreplaced day marker parses as
    // neither, so SubstituteDay must run before translation.
    if (auto date = ParseDate(inner)) {
      value = DateTime{*date, std::chrono::seconds(0)};
    } else {
      value = ParseDateTime(inner);
    }
    if (!value) return Fail("bad date");
    auto ole = ToOle(*value);
    if (!ole.ok()) return Fail("date out of range");
    pos_ = close + 1;
    tok_.kind = Tok::kDate;
    tok_.value = *ole;
    return Status::Ok();
  }

  bool AtWord(std::string_view w) const { return tok_.kind == Tok::kWord && tok_.word == w; }

  // OR binds loosest, so "a AND b OR c" groups as (a AND b) OR c.
  Status Expr(int depth) {
    KEX_RETURN_IF_ERROR(Term(depth));
    while (AtWord("OR")) {
      out_.where += " OR ";
      KEX_RETURN_IF_ERROR(Advance());
      KEX_RETURN_IF_ERROR(Term(depth));
    }
    return Status::Ok();
  }

  Status Term(int depth) {
    KEX_RETURN_IF_ERROR(Factor(depth));
    while (AtWord("AND")) {
      out_.where += " AND ";
      KEX_RETURN_IF_ERROR(Advance());
      KEX_RETURN_IF_ERROR(Factor(depth));
    }
    return Status::Ok();
  }

  Status Factor(int depth) {
    if (tok_.kind == Tok::kOpen) {
      if (depth >= kMaxDepth) return Fail("parentheses nested too deeply");
      out_.where += '(';
      KEX_RETURN_IF_ERROR(Advance());
      KEX_RETURN_IF_ERROR(Expr(depth + 1));
      if (tok_.kind != Tok::kClose) return Fail("missing ')'");
      out_.where += ')';
      return Advance();
    }
    if (tok_.kind != Tok::kWord) return Fail("expected a column or '('");
    // Column names must match exactly, case included.
    auto column = Whitelisted(tok_.word, {kColumns[0], kColumns[1], kColumns[2], kColumns[3]});
    if (!column) return Fail("unknown column");
    KEX_RETURN_IF_ERROR(Advance());
    // Word tokens pass too, so that "LIKE" reaches the whitelist; any other word fails as an
    // unknown operator.
    if (tok_.kind != Tok::kOp && tok_.kind != Tok::kWord) return Fail("expected an operator");
    auto op = Whitelisted(tok_.word, {kOperators[0], kOperators[1], kOperators[2], kOperators[3],
                                      kOperators[4], kOperators[5]});
    if (!op) return Fail("unknown operator");
    const bool like = *op == "LIKE";
    KEX_RETURN_IF_ERROR(Advance());
    switch (tok_.kind) {
      case Tok::kInt:
      case Tok::kReal:
      case Tok::kDate:
        if (like) return Fail("LIKE needs a quoted text");
        out_.params.push_back(tok_.value);
        break;
      case Tok::kText:
        // LIKE texts are rewritten; a text compared with '=' or '<' is bound as written.
        out_.params.push_back(like ? SqlValue(LikePattern(std::get<std::string>(tok_.value)))
                                   : tok_.value);
        break;
      default:
        return Fail("expected a value");
    }
    // The clause is written only after the value is accepted, so a failure leaves no half-written
    // comparison.
    out_.where += *column;
    out_.where += ' ';
    out_.where += *op;
    // The escape character matches the one LikePattern inserts.
    out_.where += like ? " ? ESCAPE '\\'" : " ?";
    return Advance();
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  Token tok_;
  SqlFilter out_;
};

}  // namespace

std::size_t FindMarker(std::string_view text, std::string_view marker, std::size_t from) {
  // The scan always starts at 0 so the quote state is right at `from`; a match counts only outside
  // quotes and at or after `from`. "ID LIKE '%@D@%'" gives npos.
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!quoted && i >= from && text.substr(i, marker.size()) == marker) return i;
    if (text[i] == '\'') quoted = !quoted;  // '' inside a text toggles twice
  }
  return std::string_view::npos;
}

Result<SqlFilter> TranslateFilter(std::string_view text) { return Parser(text).Run(); }

// Params are bound in the order their '?' appear in where, starting at first_index; the first
// failing bind stops the loop and is returned.
Status BindFilter(gatekeep::CADOFile& db, const SqlFilter& f, int first_index) {
  int index = first_index;
  for (const SqlValue& v : f.params) {
    Status st;
    if (const auto* i = std::get_if<int64_t>(&v)) {
      st = db.BindInt(index, *i);
    } else if (const auto* d = std::get_if<double>(&v)) {
      st = db.BindDouble(index, *d);
    } else {
      st = db.BindText(index, std::get<std::string>(v));
    }
    KEX_RETURN_IF_ERROR(st);
    ++index;
  }
  return Status::Ok();
}

// Each unquoted marker becomes "YYYY-MM-DD", e.g. "#@D@ 08:00:00#" for 2026-03-01 gives
// "#2026-03-01 08:00:00#".
std::string SubstituteDay(std::string_view filter_text, std::chrono::year_month_day day) {
  const std::string date = FormatDate(day);
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t at = FindMarker(filter_text, kDayMarker, pos);
    if (at == std::string_view::npos) break;
    out.append(filter_text.substr(pos, at - pos));
    out += date;
    // The search resumes after the replaced marker, so the inserted date is never scanned again.
    pos = at + kDayMarker.size();
  }
  out.append(filter_text.substr(pos));
  return out;
}

}  // namespace kex::ledgerview
