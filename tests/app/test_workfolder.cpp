// Which folder the program works in, and where it finds its shipped files.
#include "workfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace tav::app;

// A scratch tree with an installed layout (usr/bin beside usr/share/tavola),
// a build tree and a user's home; the environment is restored afterwards.
class WorkFolderTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        const QDir r(root_.path());
        for (const char* dir : {"usr/bin", "usr/share/tavola", "build/src/app", "home", "start"})
            ASSERT_TRUE(r.mkpath(QString::fromLatin1(dir)));
        savedHome_ = qgetenv("HOME");
        savedXdg_ = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", QFile::encodeName(at("home")));
        // A value inherited from the environment would take precedence over HOME, and the
        // expectations under home/.local/share would fail.
        qunsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        qputenv("HOME", savedHome_);
        // qgetenv() gives a null array for a variable that was not set. Writing that back would
        // leave it set but empty, which is a different state for later tests.
        if (savedXdg_.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedXdg_);
    }
    QString at(const QString& relative) const { return root_.filePath(relative); }
    // Creates the missing parent folders and then an empty file, so tests built on it depend on
    // the file being there and not on its content. A failed ASSERT leaves only this function, and
    // the calling test goes on.
    void touch(const QString& relative) const {
        QDir().mkpath(QFileInfo(at(relative)).path());
        QFile f(at(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    QTemporaryDir root_;
    QByteArray savedHome_, savedXdg_;
};

TEST_F(WorkFolderTest, UserFolderFollowsXdgDataHome) {
    EXPECT_EQ(userDataFolder(), at("home/.local/share/tavola"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(at("dane")));
    EXPECT_EQ(userDataFolder(), at("dane/tavola"));
    // XDG base directories ignore a relative value.
    qputenv("XDG_DATA_HOME", "dane");
    // The result is the same as with the variable unset; "dane" is not resolved against the
    // current folder.
    EXPECT_EQ(userDataFolder(), at("home/.local/share/tavola"));
}

TEST_F(WorkFolderTest, FolderWithSettingsOrBuildTreeStaysElseTheUserFolder) {
    const QString start = at("start");
    const QString installed = at("usr/bin");
    const QString buildTree = at("build/src/app");
    // From usr/bin the shipped files are found in the neighbouring usr/share/tavola. The build
    // tree has no such neighbour and gives an empty string, which is how the two layouts differ in
    // the calls below.
    EXPECT_EQ(installedDataFolder(installed), at("usr/share/tavola"));
    EXPECT_EQ(installedDataFolder(buildTree), QString());

    // Started from the menu (or any folder without settings): per user.
    EXPECT_EQ(chooseWorkingFolder(start, installed), at("home/.local/share/tavola"));
    // The source-tree runtime keeps its folder, first run included.
    EXPECT_EQ(chooseWorkingFolder(start, buildTree), start);
    // An existing installation or a scheduled backup keeps its folder.
    touch(QStringLiteral("start/config.dat"));
    // The arguments are those of the first call, which gave the user's folder; config.dat alone
    // changes the answer.
    EXPECT_EQ(chooseWorkingFolder(start, installed), start);
    EXPECT_EQ(chooseWorkingFolder(start, buildTree), start);
}

TEST_F(WorkFolderTest, HelpAndFontsFromTheWorkingFolderFirstThenTheInstalledOnes) {
    const QString work = at("start");
    const QString installed = at("usr/bin");
    // The steps build on each other: no file, then the installed one, then one in the working
    // folder as well. With none present the relative path still comes back, not an empty string.
    EXPECT_EQ(helpFile(work, installed), QStringLiteral("pomoc/pomoc.pdf")); // reported missing
    touch(QStringLiteral("usr/share/tavola/pomoc.pdf"));
    EXPECT_EQ(helpFile(work, installed), at("usr/share/tavola/pomoc.pdf"));
    EXPECT_EQ(helpFile(work, at("build/src/app")), QStringLiteral("pomoc/pomoc.pdf"));
    touch(QStringLiteral("start/pomoc/pomoc.pdf"));
    // The installed copy still exists at this point, so this shows precedence and not a mere
    // fallback.
    EXPECT_EQ(helpFile(work, installed), QStringLiteral("pomoc/pomoc.pdf"));

    EXPECT_EQ(fontFolder(work), QStringLiteral("/usr/share/fonts/truetype/freefont"));
    // mkdir() fails for a folder that already exists, so this also confirms that the line above
    // ran without one.
    ASSERT_TRUE(QDir(work).mkdir(QStringLiteral("fonts")));
    EXPECT_EQ(fontFolder(work), at("start/fonts"));
}

// Needs no fixture, as the folders named here do not have to exist.
TEST(AbsolutePathArguments, OnlyThePathsOfTheCommandLineModes) {
    const QString from = QStringLiteral("/home/a");
    struct Case {
        QStringList args, expected;
    };
    // Only the argument in the path's position changes. "../k/d.sql" from /home/a becomes
    // /home/k/d.sql with the ".." resolved, and after --ksef the 17 stays while "xml" is
    // completed. An absolute path, an option standing where the path would be, a missing path and
    // an unrelated option all pass through unchanged.
    const Case cases[] = {
        {{"tavola", "--dump", "kopie"}, {"tavola", "--dump", "/home/a/kopie"}},
        {{"tavola", "--import", "../k/d.sql", "--yes"},
         {"tavola", "--import", "/home/k/d.sql", "--yes"}},
        {{"tavola", "--verify", "d.sql"}, {"tavola", "--verify", "/home/a/d.sql"}},
        {{"tavola", "--ksef", "17", "xml"}, {"tavola", "--ksef", "17", "/home/a/xml"}},
        {{"tavola", "--dump", "/srv/kopie"}, {"tavola", "--dump", "/srv/kopie"}},
        {{"tavola", "--import", "--yes"}, {"tavola", "--import", "--yes"}},
        {{"tavola", "--dump"}, {"tavola", "--dump"}},
        {{"tavola", "-platform", "offscreen"}, {"tavola", "-platform", "offscreen"}},
    };
    // EXPECT lets the remaining cases run after a failure, and the joined arguments tell which one
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(absolutePathArguments(c.args, from), c.expected)
            << c.args.join(' ').toStdString();
}

} // namespace
