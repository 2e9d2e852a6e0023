/*
 * Checks that the recording message service hands out queued answers in order, falls back to No
 * once none is left and logs what it was shown, and that installing it diverts messages until
 * nullptr brings the default back.
 */
#include "messageservice.h"
#include "recordingmessageservice.h"

#include <gtest/gtest.h>

namespace {

using tav::Answer;
using tav::RecordingMessageService;

TEST(RecordingMessageService, AnswersFromTheQueueThenNo) {
    RecordingMessageService rec;
    rec.setNextAnswer(Answer::Yes);
    rec.setNextAnswer(Answer::Closed);
    rec.setNextAnswer(Answer::Yes);

    EXPECT_EQ(rec.question("a", "Potwierdzenie"), Answer::Yes);
    EXPECT_EQ(rec.question("b"), Answer::Closed);
    EXPECT_TRUE(rec.pytaniePolskie("c"));
    EXPECT_FALSE(rec.pytaniePolskie("d"));
    EXPECT_EQ(rec.question("e"), Answer::No);

    // Both kinds of question land in one list in call order, so index 2 is "c".
    ASSERT_EQ(rec.shown().size(), 5u);
    EXPECT_EQ(rec.shown()[0].kind, RecordingMessageService::Shown::Question);
    EXPECT_EQ(rec.shown()[0].caption, "Potwierdzenie");
    EXPECT_EQ(rec.shown()[2].kind, RecordingMessageService::Shown::Pytanie);
    EXPECT_EQ(rec.lastText(), "e");
}

TEST(MessageService, InstalledServiceReceivesAndNullRestoresDefault) {
    RecordingMessageService rec;
    tav::setMessageService(&rec);
    tav::messages().error("zły");
    // Has to happen before rec is destroyed, or a pointer to a dead object would stay installed.
    tav::setMessageService(nullptr);

    ASSERT_EQ(rec.shown().size(), 1u);
    EXPECT_EQ(rec.shown()[0].kind, RecordingMessageService::Shown::Error);
    EXPECT_NE(&tav::messages(), static_cast<tav::MessageService*>(&rec));
    EXPECT_EQ(tav::messages().question("pytanie na konsoli"), Answer::No);
}

} // namespace
