#pragma once

#include <QString>

namespace tav {

enum class Answer { Yes, No, Closed };

// Every box the program shows goes through the installed service, so the
// windows never block on a real dialog in tests or on the command line.
class MessageService {
public:
    virtual ~MessageService() = default;
    virtual void message(const QString& text) = 0;
    virtual Answer question(const QString& text, const QString& caption = {}) = 0;
    virtual void error(const QString& text) = 0;
    // Yes/No box with the Polish captions "Tak" and "Nie"; true only for "Tak".
    virtual bool pytaniePolskie(const QString& text) = 0;
    // An error box whose details (a library's own text) stay folded away
    // until asked for; by default appended below the text.
    virtual void errorWithDetails(const QString& text, const QString& details);
    // A Yes/No question whose "Yes" records something the user may not mean
    // (selling more than is in stock, past the limit): Enter answers "No",
    // so a second press of it never sells. By default question().
    virtual Answer questionNoByDefault(const QString& text, const QString& caption = {});
};

MessageService& messages();
// The service is not owned; nullptr restores the console service.
void setMessageService(MessageService* service);

// Prints messages to stdout and errors to stderr; every question answers No.
class ConsoleMessageService : public MessageService {
public:
    void message(const QString& text) override;
    Answer question(const QString& text, const QString& caption = {}) override;
    void error(const QString& text) override;
    bool pytaniePolskie(const QString& text) override;
};

} // namespace tav
