/*
 * Splits one line of VBScript into coloured tokens and supplies the spelling each listed word
 * should have. ScanLine reads left to right and asks the word lists in a fixed order, and the
 * highlighter and the case correction both work from its result. Lookups ignore case, while the
 * stored spelling is what gets written back into the program.
 */
#include "components/scripting/common/editor/words.h"

namespace orv::scripting {

namespace {

// The spelling here is what case correction writes into the user's text. Adjacent literals are
// joined, so each line needs its closing space or two words would merge into one.
constexpr const char* kKeywords =
    " With Call Const Dim Do Loop Erase Exit For To Step Next Each Function If ElseIf Then Else On Error Resume "
    "Option Explicit Private Public Randomize ReDim Rem Select Case Set Sub End While Wend And Eqv Imp Is Mod Not Or "
    "Xor ";
constexpr const char* kConstants =
    " Empty False True Nothing Null ByRef Imax vbBlack vbRed vbGreen vbYellow vbBlue vbMagenta vbCyan vbWhite "
    "vbBinaryCompare vbTextCompare vbDatabaseCompare vbGeneralDate vbLongDate vbShortDate vbLongTime vbShortTime "
    "vbSunday vbMonday vbTuesday vbWednesday vbThursday vbFriday vbSaturday vbFirstJan1 vbFirstFourDays "
    "vbFirstFullWeek vbUseSystem vbUseSystemDayOfWeek vbObjectError vbOKOnly vbOKCancel vbAbortRetryIgnore "
    "vbYesNoCancel vbYesNo vbRetryCancel vbCritical vbQuestion vbExclamation vbInformation vbDefaultButton1 "
    "vbDefaultButton2 vbDefaultButton3 vbDefaultButton4 vbApplicationModal vbSystemModal vbCr vbCrLf vbFormFeed vbLf "
    "vbNewLine vbNullChar vbNullString vbTab vbVerticalTab vbEmpty vbNull vbInteger vbLong vbSingle vbDouble "
    "vbCurrency vbDate vbString vbObject vbError vbBoolean vbVariant vbDataObject vbDecimal vbByte vbArray ";

bool WordStart(QChar c) { return c.isLetter() || c == u'_'; }
bool WordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

}  // namespace

// The key is the lower-case form and the first spelling added wins: after "Next", adding "NEXT"
// changes nothing.
void WordList::add(const QString& words) {
    for (const QString& w : words.split(u' ', Qt::SkipEmptyParts))
        if (!words_.contains(w.toLower())) words_.insert(w.toLower(), w);
}

// An empty result means the word is not listed; add skips empty parts, so no entry can have an
// empty spelling.
QString WordList::find(QStringView word) const { return words_.value(word.toString().toLower()); }

WordLists::WordLists() {
    keywords.add(QString::fromUtf8(kKeywords));
    constants.add(QString::fromUtf8(kConstants));
}

// Returns tokens in order without overlap, with offsets relative to the line. Spaces, operators
// and unlisted words yield none.
std::vector<Token> ScanLine(QStringView s, const WordLists& lists) {
    std::vector<Token> out;
    const int n = static_cast<int>(s.size());
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        const int start = i;
        if (c == u'\'') {
            out.push_back({start, n - start, WordClass::Comment, {}});
            break;
        }
        if (c == u'"') {
            // An unclosed string runs to the end of the line. A doubled quote needs no special
            // case: "a""b" becomes two string tokens side by side, coloured as one.
            ++i;
            while (i < n && s[i] != u'"') ++i;
            if (i < n) ++i;
            out.push_back({start, i - start, WordClass::String, {}});
            continue;
        }
        if (c.isDigit() && c.unicode() < 128) {
            while (i < n && s[i].isDigit()) ++i;
            if (i < n && s[i] == u'.') {
                ++i;
                while (i < n && s[i].isDigit()) ++i;
            }
            // The exponent is taken only if a digit follows: "1.5e-3" is one number, while "2e+"
            // gives the number "2" and leaves "e" to be read as a word.
            if (i + 1 < n && (s[i] == u'e' || s[i] == u'E')) {
                int j = i + 1;
                if (j < n && (s[j] == u'+' || s[j] == u'-')) ++j;
                if (j < n && s[j].isDigit()) {
                    i = j;
                    while (i < n && s[i].isDigit()) ++i;
                }
            }
            out.push_back({start, i - start, WordClass::Number, {}});
            continue;
        }
        if (WordStart(c)) {
            while (i < n && WordChar(s[i])) ++i;
            const QStringView word = s.mid(start, i - start);
            Token t{start, i - start, WordClass::Other, {}};
            // The order settles words found in several lists: keyword, then parameter, name and
            // constant. A parameter named like a keyword is therefore still coloured as a keyword.
            if (QString w = lists.keywords.find(word); !w.isEmpty()) {
                // Rem turns the rest of the line into a comment. The test depends on "Rem" being
                // in the keyword list, and it matches whole words, so "remark" is unaffected.
                if (w.compare(u"rem", Qt::CaseInsensitive) == 0) {
                    out.push_back({start, n - start, WordClass::Comment, {}});
                    break;
                }
                t = {start, i - start, WordClass::Keyword, w};
            } else if (QString p = lists.parameters.find(word); !p.isEmpty()) {
                t = {start, i - start, WordClass::Parameter, p};
            } else if (QString m = lists.names.find(word); !m.isEmpty()) {
                t = {start, i - start, WordClass::Name, m};
            } else if (QString k = lists.constants.find(word); !k.isEmpty()) {
                t = {start, i - start, WordClass::Constant, k};
            }
            // Unlisted words are dropped, which leaves them in the default colour and in the case
            // the user typed.
            if (t.kind != WordClass::Other) out.push_back(std::move(t));
            continue;
        }
        ++i;
    }
    return out;
}

// Constants share black with ordinary text and are set apart only by ClassBold.
QColor ClassColour(WordClass kind) {
    switch (kind) {
    case WordClass::Comment: return QColor(0, 128, 0);
    case WordClass::Number: return QColor(128, 0, 0);
    case WordClass::String: return QColor(157, 0, 0);
    case WordClass::Keyword: return QColor(0, 0, 255);
    case WordClass::Name: return QColor(210, 0, 0);
    case WordClass::Parameter: return QColor(0, 0, 200);
    case WordClass::Constant:
    case WordClass::Other: break;
    }
    return QColor(0, 0, 0);
}

bool ClassBold(WordClass kind) { return kind == WordClass::Constant; }

}  // namespace orv::scripting
