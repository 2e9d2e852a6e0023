#pragma once
// Cuts a dump file into statements the way the usual dump conventions read:
// "DELIMITER x" lines change the text that ends a statement, and empty lines
// and "--" comments between statements are skipped. These rules hold only
// outside string literals, quoted names and comments, so a routine body that
// holds such lines inside a comment or a string stays whole. Executable
// comments ("/*!40101 …*/", "/*M!…*/") are statement text: the server runs or
// ignores them by its version. Text inside a statement reaches the server as
// it stands in the file (indentation, comments, line breaks).
//
// The file is read in chunks; memory holds one chunk and the statement being
// assembled, whatever the file's size.

#include <QtGlobal>

#include <functional>
#include <string>
#include <string_view>

class QIODevice;

namespace tav::backup {

class StatementReader {
public:
    // Called after each chunk with the bytes read so far.
    using ChunkRead = std::function<void(qint64 bytesRead)>;

    explicit StatementReader(QIODevice& in, ChunkRead chunkRead = {},
                             qint64 chunkBytes = qint64(1) << 20);

    // The next statement without its delimiter and the blanks around it,
    // valid until the next call; false at the end of the input, where text
    // without its delimiter is dropped. Throws std::runtime_error when the
    // input cannot be read.
    bool next(std::string_view& statement);

    // Whether a backslash escapes the next character in a string literal:
    // the session's sql_mode decides, and the dump may change it between
    // statements.
    void setBackslashEscapes(bool on) { backslashEscapes_ = on; }

    qint64 bytesRead() const { return bytesRead_; }
    // Where the statement next() returned last starts in the input, and
    // whether only blanks stand before it on its line: a reader started
    // there reads the same statements from it on.
    qint64 statementOffset() const { return emittedStart_; }
    bool statementStartsLine() const { return emittedStartsLine_; }
    const std::string& delimiter() const { return delimiter_; }

private:
    bool readLine();
    bool lineRule(std::string_view line);
    bool scan();

    QIODevice& in_;
    ChunkRead chunkRead_;
    qint64 chunkBytes_;
    qint64 bytesRead_ = 0;
    bool eof_ = false;
    std::string buf_; // input from the current line on
    size_t lineStart_ = 0;
    size_t lineEnd_ = 0;  // of the current line, before its line feed
    size_t nextLine_ = 0; // where the line after it starts
    size_t pos_ = 0;      // next character of the current line to scan
    bool inLine_ = false;

    std::string delimiter_ = ";";
    bool backslashEscapes_ = true;
    std::string statement_; // assembled so far
    std::string emitted_;
    bool started_ = false; // statement_ has text (blanks and comments before it are dropped)
    qint64 start_ = 0;     // where statement_ starts in the input
    bool startsLine_ = false;
    qint64 emittedStart_ = 0;
    bool emittedStartsLine_ = false;
    char quote_ = 0;       // the open literal's quote: ' " or `
    bool escaped_ = false; // a backslash in a literal escapes the next character
    bool comment_ = false; // inside /* */
};

} // namespace tav::backup
