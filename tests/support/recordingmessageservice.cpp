/*
 * Replaces real message boxes in tests: a call is appended to one list and returns at once, and
 * both kinds of question draw on one answer queue, so answers must be queued before the step that
 * asks.
 */
#include "recordingmessageservice.h"

namespace tav {

void RecordingMessageService::message(const QString& text) {
    shown_.push_back({Shown::Message, text, {}, {}});
}

Answer RecordingMessageService::question(const QString& text, const QString& caption) {
    shown_.push_back({Shown::Question, text, caption, {}});
    return takeAnswer();
}

void RecordingMessageService::error(const QString& text) {
    shown_.push_back({Shown::Error, text, {}, {}});
}

// Recorded under its own kind, so counting Question entries misses it, although it uses up a
// queued answer too.
bool RecordingMessageService::pytaniePolskie(const QString& text) {
    shown_.push_back({Shown::Pytanie, text, QStringLiteral("Pytanie"), {}});
    return takeAnswer() == Answer::Yes;
}

void RecordingMessageService::errorWithDetails(const QString& text, const QString& details) {
    shown_.push_back({Shown::Error, text, {}, details});
}

// Answers add up in order: Yes, then No serves two questions.
void RecordingMessageService::setNextAnswer(Answer a) {
    answers_.push_back(a);
}

const std::vector<RecordingMessageService::Shown>& RecordingMessageService::shown() const {
    return shown_;
}

void RecordingMessageService::clear() {
    shown_.clear();
    answers_.clear();
}

QString RecordingMessageService::lastText() const {
    return shown_.empty() ? QString() : shown_.back().text;
}

Answer RecordingMessageService::takeAnswer() {
    if (answers_.empty())
        return Answer::No;
    const Answer a = answers_.front();
    answers_.pop_front();
    return a;
}

} // namespace tav
