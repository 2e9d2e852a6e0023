#include "statementreader.h"

#include <QIODevice>

#include <stdexcept>

namespace tav::backup {

namespace {

bool blank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool startsWithWord(std::string_view s, std::string_view upperWord) {
    if (s.size() <= upperWord.size() || !blank(s[upperWord.size()]))
        return false;
    for (size_t i = 0; i < upperWord.size(); ++i)
        if ((s[i] & ~0x20) != upperWord[i])
            return false;
    return true;
}

} // namespace

StatementReader::StatementReader(QIODevice& in, ChunkRead chunkRead, qint64 chunkBytes)
    : in_(in), chunkRead_(std::move(chunkRead)), chunkBytes_(chunkBytes) {}

bool StatementReader::next(std::string_view& statement) {
    for (;;) {
        if (!inLine_) {
            if (!readLine()) {
                statement_.clear();
                return false;
            }
            if (quote_ == 0 && !comment_ &&
                lineRule(std::string_view(buf_).substr(lineStart_, lineEnd_ - lineStart_)))
                continue;
            inLine_ = true;
        }
        if (scan()) {
            statement = trim(emitted_);
            if (!statement.empty())
                return true;
        }
    }
}

// Finds the next line in the buffer, reading chunks until its line feed (or
// the end of the input) is there. False at the end of the input.
bool StatementReader::readLine() {
    size_t searched = nextLine_;
    for (;;) {
        const size_t feed = buf_.find('\n', searched);
        if (feed != std::string::npos || (eof_ && nextLine_ < buf_.size())) {
            lineStart_ = pos_ = nextLine_;
            lineEnd_ = feed != std::string::npos ? feed : buf_.size();
            nextLine_ = feed != std::string::npos ? feed + 1 : buf_.size();
            return true;
        }
        if (eof_)
            return false;
        // What came before the line is done with.
        buf_.erase(0, nextLine_);
        nextLine_ = 0;
        searched = buf_.size();
        buf_.resize(searched + static_cast<size_t>(chunkBytes_));
        const qint64 n = in_.read(buf_.data() + searched, chunkBytes_);
        if (n < 0)
            throw std::runtime_error(in_.errorString().toStdString());
        buf_.resize(searched + static_cast<size_t>(n));
        if (n == 0) {
            eof_ = true;
        } else {
            bytesRead_ += n;
            if (chunkRead_)
                chunkRead_(bytesRead_);
        }
    }
}

// The rules for a whole line met outside literals and comments; true when
// they take the line (it is no statement text).
bool StatementReader::lineRule(std::string_view line) {
    const std::string_view rest = trim(line);
    if (!started_ && (rest.empty() || rest.starts_with("--")))
        return true;
    if (startsWithWord(rest, "DELIMITER")) {
        const std::string_view delimiter = trim(rest.substr(9));
        if (!delimiter.empty())
            delimiter_ = delimiter;
        return true;
    }
    return false;
}

// Scans the current line from pos_. True when a delimiter ended a statement
// (in emitted_; the scan resumes after it on the next call); false at the
// end of the line.
bool StatementReader::scan() {
    const char* s = buf_.data();
    const size_t end = lineEnd_;
    const char delimiterStart = delimiter_[0];
    size_t i = pos_;
    size_t segment = i; // text of the statement not yet copied to statement_
    while (i < end) {
        if (!started_) {
            if (comment_) { // a comment before the statement is dropped
                while (i < end && !(s[i] == '*' && i + 1 < end && s[i + 1] == '/'))
                    ++i;
                if (i == end)
                    break;
                comment_ = false;
                i += 2;
                continue;
            }
            const char c = s[i];
            if (blank(c)) {
                ++i;
                continue;
            }
            if (c == '#' || (c == '-' && i + 1 < end && s[i + 1] == '-')) {
                i = end;
                break;
            }
            if (c == '/' && i + 1 < end && s[i + 1] == '*' && !(i + 2 < end && s[i + 2] == '!') &&
                !(i + 3 < end && s[i + 2] == 'M' && s[i + 3] == '!')) {
                comment_ = true;
                i += 2;
                continue;
            }
            started_ = true;
            segment = i;
            start_ = bytesRead_ - static_cast<qint64>(buf_.size()) + static_cast<qint64>(i);
            startsLine_ = true;
            for (size_t k = lineStart_; k < i && startsLine_; ++k)
                startsLine_ = blank(s[k]);
        }
        if (quote_ != 0) {
            if (escaped_) {
                escaped_ = false;
                ++i;
                continue;
            }
            // Most of a dump is inside literals: on to the next quote or backslash.
            const bool escapes = backslashEscapes_ && quote_ != '`';
            while (i < end && s[i] != quote_ && !(escapes && s[i] == '\\'))
                ++i;
            if (i == end)
                break;
            if (s[i] == quote_)
                quote_ = 0; // a doubled quote opens again at once
            else
                escaped_ = true;
            ++i;
            continue;
        }
        const char c = s[i];
        if (comment_) {
            if (c == '*' && i + 1 < end && s[i + 1] == '/') {
                comment_ = false;
                ++i;
            }
            ++i;
            continue;
        }
        if (c == delimiterStart && std::string_view(s + i, end - i).starts_with(delimiter_)) {
            statement_.append(s + segment, i - segment);
            emitted_.swap(statement_);
            emittedStart_ = start_;
            emittedStartsLine_ = startsLine_;
            statement_.clear();
            started_ = false;
            pos_ = i + delimiter_.size();
            return true;
        }
        switch (c) {
        case '\'':
        case '"':
        case '`':
            quote_ = c;
            break;
        case '#':
            i = end - 1; // a comment to the end of the line
            break;
        case '-':
            // "-- " opens a comment; "--1" is minus minus one.
            if (i + 1 < end && s[i + 1] == '-' && (i + 2 == end || blank(s[i + 2])))
                i = end - 1;
            break;
        case '/':
            if (i + 1 < end && s[i + 1] == '*' && !(i + 2 < end && s[i + 2] == '!') &&
                !(i + 3 < end && s[i + 2] == 'M' && s[i + 3] == '!')) {
                comment_ = true;
                ++i;
            }
            break;
        default:
            break;
        }
        ++i;
    }
    if (started_) {
        statement_.append(s + segment, end - segment);
        statement_ += '\n';
    }
    // A backslash at the end of a line escapes its line feed.
    escaped_ = false;
    inLine_ = false;
    return false;
}

} // namespace tav::backup
