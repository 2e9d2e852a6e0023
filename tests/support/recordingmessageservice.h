#pragma once

#include "messageservice.h"

#include <QString>

#include <deque>
#include <vector>

namespace tav {

// Remembers every box and answers questions from a queue (No when empty).
class RecordingMessageService : public MessageService {
public:
    struct Shown {
        enum Kind { Message, Question, Error, Pytanie } kind;
        QString text;
        QString caption;
        QString details;
    };

    void message(const QString& text) override;
    Answer question(const QString& text, const QString& caption = {}) override;
    void error(const QString& text) override;
    bool pytaniePolskie(const QString& text) override;
    void errorWithDetails(const QString& text, const QString& details) override;

    void setNextAnswer(Answer a);
    const std::vector<Shown>& shown() const;
    void clear(); // forgets the shown boxes and any queued answers
    QString lastText() const;

private:
    Answer takeAnswer();

    std::vector<Shown> shown_;
    std::deque<Answer> answers_;
};

} // namespace tav
