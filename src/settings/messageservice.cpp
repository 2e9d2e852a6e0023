/*
 * Gives callers one replaceable place for messages and questions, with a console service created
 * on first use as the fallback. messages() looks at the installed pointer on each call, so a
 * replacement takes effect from the next call. Whoever installs a service must install another or
 * nullptr before destroying it.
 */
#include "messageservice.h"

#include <cstdio>

namespace tav {

namespace {

MessageService* installed = nullptr;

ConsoleMessageService& consoleService() {
    static ConsoleMessageService service;
    return service;
}

void printLine(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
    // Flushed per line so the text appears at once even when the stream is a pipe.
    std::fflush(stream);
}

} // namespace

void MessageService::errorWithDetails(const QString& text, const QString& details) {
    error(details.isEmpty() ? text : text + QStringLiteral("\n\n") + details);
}

Answer MessageService::questionNoByDefault(const QString& text, const QString& caption) {
    return question(text, caption);
}

MessageService& messages() {
    return installed ? *installed : consoleService();
}

void setMessageService(MessageService* service) {
    installed = service;
}

void ConsoleMessageService::message(const QString& text) {
    printLine(stdout, text);
}

Answer ConsoleMessageService::question(const QString& text, const QString& caption) {
    printLine(stdout, caption.isEmpty() ? text : caption + QStringLiteral(": ") + text);
    return Answer::No;
}

void ConsoleMessageService::error(const QString& text) {
    printLine(stderr, text);
}

bool ConsoleMessageService::pytaniePolskie(const QString& text) {
    printLine(stdout, QStringLiteral("Pytanie: ") + text);
    return false;
}

} // namespace tav
