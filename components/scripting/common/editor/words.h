#pragma once
// The word classes of the program editor's colouring: the scanner that cuts
// one line into comments, strings, numbers and words, the lists a word is
// looked up in (without regard to case) and the colour of each class.

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringView>

#include <vector>

namespace orv::scripting {

enum class WordClass { Other, Comment, Number, String, Keyword, Constant, Name, Parameter };

// A list of words: each kept as written, found by its lower case.
class WordList {
public:
    // Adds the words of a text separated by blanks (words already there stay as they were).
    void add(const QString& words);
    // The word as the list writes it; empty when the list lacks it.
    QString find(QStringView word) const;
    bool empty() const { return words_.isEmpty(); }

private:
    QHash<QString, QString> words_;
};

struct WordLists {
    WordLists();
    WordList keywords;
    WordList constants;
    WordList names;
    WordList parameters;
};

// One piece of a line: its class and, for a listed word, the word as its list writes it.
struct Token {
    int start = 0;
    int length = 0;
    WordClass kind = WordClass::Other;
    QString written;
};

// The pieces of one line that are not other text, in order.
std::vector<Token> ScanLine(QStringView line, const WordLists& lists);

// The colour and weight of a class.
QColor ClassColour(WordClass kind);
bool ClassBold(WordClass kind);

}  // namespace orv::scripting
