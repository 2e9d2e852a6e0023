// Dumps read back by the server's own client and by our import, compared
// table by table with CHECKSUM TABLE.
#include "backuptest.h"
#include "buildconfig.h"
#include "dumpformat.h"
#include "sqldump.h"
#include "sqlimport.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tav::db::Connection;
using namespace tav::backup;
using namespace tav::test;

namespace {

// Built from the source folder, so the tests find the file whatever directory they are started in.
const QString kDemo = QString::fromUtf8(tav::build::kSourceDir) + "/sql/demo.sql";

// Checksums cover the rows of base tables, while programObjects() compares only the kinds and
// names of the other objects. A test that cares about a routine's body has to compare it
// separately.
void expectSameData(Connection& a, Connection& b) {
    const auto sumsA = checksums(a);
    // Without this, two databases with no tables would pass as equal.
    EXPECT_FALSE(sumsA.empty());
    EXPECT_EQ(sumsA, checksums(b));
    EXPECT_EQ(programObjects(a), programObjects(b));
}

// A file that ends with a line break gives an empty last element, which the expected line counts
// include.
QStringList lines(const QString& file) {
    return readText(file).split('\n');
}

// Dump text without its first line, which holds the time it was written.
QString withoutHeader(const QString& file) {
    // The text keeps its first line break, so after a split element 0 is empty and the other
    // indexes match the line positions in the file.
    QString text = readText(file);
    return text.mid(text.indexOf('\n'));
}

// A trigger, a procedure and views whose order by name is not the order in
// which they can be created.
void addPrograms(Connection& c) {
    // The trigger changes the rows it sees, so a later insert shows whether it works, and rows
    // loaded while it exists could be altered.
    c.executeDirect("CREATE TRIGGER trg_poz BEFORE INSERT ON tav_sprzedaz_poz FOR EACH ROW BEGIN\n"
                    "IF NEW.ilosc IS NULL THEN SET NEW.ilosc = 1; END IF;\n"
                    "SET NEW.nazwa_tow = TRIM(NEW.nazwa_tow);\n"
                    "END");
    c.executeDirect("CREATE PROCEDURE licz_dokumenty(IN rok INT, OUT ile INT)\n"
                    "BEGIN\n"
                    "DECLARE x INT DEFAULT 0;\n"
                    "SELECT COUNT(*) INTO x FROM tav_sprzedaz WHERE YEAR(data) = rok;\n"
                    "SET ile = x;\n"
                    "END");
    // By name v_a comes before v_z, but it reads from v_z and can only be created after it.
    c.executeDirect("CREATE VIEW v_z AS SELECT id, nazwa FROM tav_kontrahenci");
    c.executeDirect("CREATE VIEW v_a AS SELECT nazwa FROM v_z");
}

// Each test has a temporary folder for its dumps and import logs, which is deleted with the
// fixture.
class DumpTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

// Proves that a dump can be restored without this program: our writer makes the file and the
// server's own client reads it.
TEST_F(DumpTest, DemoDatabaseIsRestoredByTheMariadbClient) {
    Connection src;
    src.open(freshDatabase("t_backup_demo"));
    loadSqlFile("t_backup_demo", kDemo.toStdString());
    // Added before the dump, so that the client also has to handle the DELIMITER lines around
    // routine and trigger bodies.
    addPrograms(src);
    const QString file = path("demo.sql");
    dumpDatabase(src, file);

    emptyDatabase("t_backup_demo_client");
    // The file is UTF-8; the client's own default follows the locale.
    const ProcessResult client =
        runClient("mariadb", "t_backup_demo_client", {"--default-character-set=utf8mb4"}, file);
    ASSERT_EQ(client.exitCode, 0) << client.err.toStdString();
    Connection dst;
    dst.open(privateServer("t_backup_demo_client"));
    expectSameData(src, dst);
}

// The opposite direction: a file written by mariadb-dump goes through our import. addPrograms() is
// not called, since mariadb-dump leaves out procedures unless told otherwise and the lists of
// objects would differ.
TEST_F(DumpTest, MariadbDumpFileIsRestoredByOurImport) {
    Connection src;
    src.open(freshDatabase("t_backup_demo_plain"));
    loadSqlFile("t_backup_demo_plain", kDemo.toStdString());
    const QString file = path("mariadb-dump.sql");
    const ProcessResult dump =
        runClient("mariadb-dump", "t_backup_demo_plain", {"--result-file=" + file});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    // Makes sure that the file really holds statements inside versioned comments. An importer that
    // skipped these as ordinary comments would miss the character set.
    ASSERT_TRUE(readText(file).contains("/*!40101 SET NAMES utf8mb4 */;"));

    Connection dst;
    dst.open(emptyDatabase("t_backup_demo_import"));
    const ImportResult result = importDump(dst, file);
    ASSERT_EQ(result.status, ImportResult::Done) << result.message().toStdString();
    expectSameData(src, dst);
    // An import without errors leaves its log file in place but empty.
    EXPECT_TRUE(readText(result.logFileName).isEmpty());
}

TEST_F(DumpTest, EmptyDatabaseGivesHeaderAndClosingLineOnly) {
    Connection c;
    c.open(emptyDatabase("t_backup_nothing"));
    const QString file = path("nothing.sql");
    dumpDatabase(c, file);
    const QStringList l = lines(file);
    // The count is 1 header, 6 settings, 1 empty line, 5 lines that restore settings, the closing
    // line, and the empty element after the last line break: 15.
    ASSERT_EQ(l.size(), 15) << readText(file).toStdString();
    // Day and month have no leading zero, so 1-2-25 is as valid as 10-12-25, while the time always
    // has two digits in each part.
    EXPECT_TRUE(QRegularExpression(R"(^-- Dump wygenerowany: \d{1,2}-\d{1,2}-\d\d \d\d:\d\d:\d\d$)")
                    .match(l[0])
                    .hasMatch())
        << l[0].toStdString();
    // The settings are restored in the reverse order of their setting. NO_AUTO_VALUE_ON_ZERO keeps
    // a stored 0 from turning into a new number in an auto-increment column, and the fixed time
    // zone lets timestamps be read back alike on a server in another zone.
    EXPECT_EQ(l.mid(1),
              QStringList({"SET @OLD_CHARACTER_SET_CLIENT = @@CHARACTER_SET_CLIENT, "
                           "@OLD_CHARACTER_SET_RESULTS = @@CHARACTER_SET_RESULTS, "
                           "@OLD_COLLATION_CONNECTION = @@COLLATION_CONNECTION;",
                           "SET NAMES utf8mb4;",
                           "SET @OLD_TIME_ZONE = @@TIME_ZONE, TIME_ZONE = '+00:00';",
                           "SET @OLD_SQL_MODE = @@SQL_MODE, SQL_MODE = 'NO_AUTO_VALUE_ON_ZERO';",
                           "SET @OLD_UNIQUE_CHECKS = @@UNIQUE_CHECKS, UNIQUE_CHECKS = 0;",
                           "SET FOREIGN_KEY_CHECKS=0;", "", "SET FOREIGN_KEY_CHECKS=1;",
                           "SET UNIQUE_CHECKS = @OLD_UNIQUE_CHECKS;",
                           "SET SQL_MODE = @OLD_SQL_MODE;", "SET TIME_ZONE = @OLD_TIME_ZONE;",
                           "SET CHARACTER_SET_CLIENT = @OLD_CHARACTER_SET_CLIENT, "
                           "CHARACTER_SET_RESULTS = @OLD_CHARACTER_SET_RESULTS, "
                           "COLLATION_CONNECTION = @OLD_COLLATION_CONNECTION;",
                           kDumpClosingLine, ""}));
}

// Six settings at the start, five at the end, and per table its DROP, its
// CREATE and one statement per row.
TEST_F(DumpTest, TwoTablesOfThreeRowsImportAsTwentyOneStatements) {
    Connection c;
    c.open(emptyDatabase("t_backup_twelve"));
    c.executeDirect(
        "CREATE TABLE a (x INT); CREATE TABLE b (y VARCHAR(5));"
        "INSERT INTO a VALUES (1), (2), (3); INSERT INTO b VALUES ('p'), ('q'), (NULL)");
    const QString file = path("twelve.sql");
    dumpDatabase(c, file);
    const auto before = checksums(c);
    // The dump goes back into the database it came from, which works because each table is dropped
    // before it is created.
    const ImportResult result = importDump(c, file);
    EXPECT_EQ(result.status, ImportResult::Done);
    // The 11 settings and 2 tables with 1 DROP, 1 CREATE and 3 INSERTs each give 11 + 2 * 5 = 21.
    // The comments and the empty lines are not counted.
    EXPECT_EQ(result.queryCount, 21);
    // The log lies beside the dump and takes its name, with .import_log.txt in place of .sql.
    EXPECT_EQ(result.message(), "Import zakończony. Wykonano 21 zapytań.\nSzczegóły: " +
                                    dir.filePath("twelve.import_log.txt"));
    EXPECT_EQ(checksums(c), before);
}

TEST_F(DumpTest, UnwritableFileIsAnError) {
    Connection c;
    // This database is created by EmptyDatabaseGivesHeaderAndClosingLineOnly, so on a new server
    // that test has to run first.
    c.open(privateServer("t_backup_nothing"));
    // The folder brak does not exist inside the temporary folder, and the writer must report that
    // and not create it.
    EXPECT_THROW(dumpDatabase(c, path("brak/kopia.sql")), std::runtime_error);
}

// Text a user may type, numbers at the edges of their types, binary bytes, a
// zero date, NULLs, and programs whose bodies hold ";" and "$$".
class HostileDumpTest : public DumpTest {
protected:
    // These names imitate things that a dump writer or a statement splitter could mistake for
    // syntax: quotes, a lone backslash, comment signs, a DELIMITER line, a closing semicolon, and
    // :IdDok, which looks like a named parameter. The NUL is joined on as a QChar because inside
    // the literal it would end the text.
    static inline const QStringList names = {
        "O'Neil",
        "Linia 1\nLinia 2",
        "C:\\kopie\\nowy",
        "\\",
        "\\'",
        "'; DROP TABLE tav_jm; --",
        "godz. 10:30, :IdDok",
        "\"cudzysłów\" i `odwrotny`",
        "Zażółć gęślą jaźń ŻÓŁW",
        "emotka 😀 i 𝄞",
        "CR\r\nLF",
        QString("NUL") + QChar(0) + "i Ctrl-Z" + QChar(0x1a),
        "/* nie komentarz */",
        "-- też nie",
        "DELIMITER $$",
        "koniec;",
    };

    static void fill(Connection& c) {
        // The values in the braces are evaluated from left to right, so the test for uwagi already
        // sees the increased id. The first name gets id 1, then id is 2 and uwagi is NULL; the
        // second gets id 2, then id is 3 and uwagi holds the name twice.
        int id = 1;
        for (const QString& name : names)
            c.execute(
                "INSERT INTO tav_kontrahenci (id, nazwa, uwagi, `e-mail`) VALUES (:id, :n, :u, :e)",
                {{"id", id++},
                 {"n", name},
                 {"u", id % 2 ? QVariant(name + "\n" + name) : QVariant()},
                 {"e", QVariant()}});
        // The sale is dated 2025 and is the one that licz_dokumenty(2025) counts in the import
        // test. The two cost rows keep a zero date apart from NULL, and an empty string apart from
        // NULL.
        c.executeDirect(
            "INSERT INTO tav_sprzedaz (id, nr_dok, rodz_dok, data, data_sprzedazy, "
            "termin_pl_liczba, termin_pl, forma_pl, nr_kontrahenta, rezerwa) "
            "VALUES (7, 7, 'f', '2025-03-05', '2025-03-05', 14, "
            "'2025-03-19', 2, 1, NULL);"
            "INSERT INTO tav_sprzedaz_poz VALUES (7, 3, 'Łopata', 2, 20, 23, 12.5);"
            "INSERT INTO tav_koszty (id, data_zakupu, nr_dok, nazwa, cena, id_kontrahenta, opis) "
            "VALUES (1, '0000-00-00', NULL, 'x:y', 0.01, NULL, "
            "'dwie\\nlinie');"
            "INSERT INTO tav_koszty (id, data_zakupu, nr_dok, nazwa, cena, id_kontrahenta, opis) "
            "VALUES (2, NULL, '', '', -9999999999999.99, 0, NULL)");
        // The table name itself holds a backtick and a semicolon. Column g is computed by the
        // server and accepts no value of its own, so the dump has to write DEFAULT in its place.
        c.executeDirect(
            "CREATE TABLE `dziwna``tabela; x` (id INT PRIMARY KEY, b VARBINARY(16), bl BLOB,"
            " f DOUBLE, fl FLOAT, g INT AS (id * 2) VIRTUAL, t TIME, dt DATETIME(6), bt BIT(5),"
            " y YEAR, e ENUM('a', 'b''c'), big BIGINT UNSIGNED, dz DECIMAL(30,10))");
        // Several values break if they pass through a narrower type: 18446744073709551615 is 2^64
        // - 1 and does not fit a signed 64-bit integer, and the 30-digit decimal has more digits
        // than a double can hold. The second row leaves most columns NULL.
        c.executeDirect(
            "INSERT INTO `dziwna``tabela; x` (id, b, bl, f, fl, t, dt, bt, y, e, big, dz) VALUES"
            " (1, 0x000A0D1A5C27, '', 0.1, 3.14, '-838:59:59', '2025-03-05 14:07:09.123456',"
            " b'10101', 2025, 'b''c', 18446744073709551615, 12345678901234567890.0123456789),"
            " (2, NULL, NULL, 1e300, -1.5e-30, NULL, NULL, NULL, NULL, NULL, NULL, -0.0000000001)");
        addPrograms(c);
        // The body contains $$, so a dump that used $$ as its delimiter would cut the function in
        // two.
        c.executeDirect("CREATE FUNCTION `f$` (a INT) RETURNS VARCHAR(40) DETERMINISTIC\n"
                        "BEGIN\n"
                        "DECLARE s VARCHAR(40) DEFAULT '$$ ;; //';\n"
                        "RETURN CONCAT(s, ';', a);\n"
                        "END");
        // The event is disabled, so it cannot run between the dump and the comparison and change
        // the data.
        c.executeDirect("CREATE EVENT ev_porzadki ON SCHEDULE EVERY 1 DAY STARTS '2030-01-01 "
                        "03:00:00' DISABLE DO\n"
                        "BEGIN\n"
                        "DELETE FROM tav_koszty WHERE id < 0;\n"
                        "DELETE FROM tav_vat WHERE rok < 0;\n"
                        "END");
    }

    // fill() numbers the rows from 1 in the order of names, so sorting by id gives a list that can
    // be compared with names directly.
    static QStringList storedNames(Connection& c) {
        QStringList list;
        const auto rs = c.query("SELECT nazwa FROM tav_kontrahenci ORDER BY id");
        for (size_t r = 0; r < rs.rowCount(); ++r)
            list << rs.text(r, 0);
        return list;
    }

    // Fetches a routine's body as the server stores it, since expectSameData() compares routines
    // by name only.
    static QString routine(Connection& c, const char* name) {
        return c
            .query("SELECT ROUTINE_DEFINITION FROM information_schema.ROUTINES "
                   "WHERE ROUTINE_SCHEMA = DATABASE() AND ROUTINE_NAME = :n",
                   {{"n", name}})
            .text(0, 0);
    }
};

TEST_F(HostileDumpTest, WritesThePartsOfTheFileAsDescribed) {
    Connection c;
    c.open(freshDatabase("t_backup_hostile_lines"));
    fill(c);
    const QString file = path("lines.sql");
    dumpDatabase(c, file);
    const QString text = readText(file);
    const QStringList l = text.split('\n');
    // Index 6 is the last of the six settings, right after the header at index 0.
    EXPECT_EQ(l[6], "SET FOREIGN_KEY_CHECKS=0;");
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n") + kDumpClosingLine + "\n"));
    // The dump writes a value for each column in table order: fill() gave ten values for this row,
    // and the eleventh is the column's default. Integers and dates are quoted, while the quantity
    // and the price in the next check are not.
    EXPECT_TRUE(l.contains("INSERT INTO `tav_sprzedaz` VALUES ('7', '7', 'f', '2025-03-05', "
                           "'2025-03-05', '14', '2025-03-19', '2', '1', NULL, '0');"));
    EXPECT_TRUE(l.contains(
        "INSERT INTO `tav_sprzedaz_poz` VALUES ('7', '3', 'Łopata', 2, '20', '23', 12.5);"));
    EXPECT_TRUE(text.contains("'O''Neil'"));
    EXPECT_TRUE(text.contains("'Linia 1\\nLinia 2'"));
    EXPECT_TRUE(
        l.contains("INSERT INTO `tav_koszty` VALUES ('1', '0000-00-00', NULL, 'x:y', 0.01, NULL, "
                   "'dwie\\nlinie', NULL);"));
    // An empty table: comment, DROP, CREATE and the empty line, no rows.
    const qsizetype vat = text.indexOf(
        "-- Tabela: tav_vat\nDROP TABLE IF EXISTS `tav_vat`;\nCREATE TABLE `tav_vat` (");
    ASSERT_GE(vat, 0);
    // The comment line and the DROP take 19 + 32 = 51 characters, so a search from offset 60 skips
    // the end of the DROP and finds the end of the CREATE. An empty line and the next section's
    // comment must follow at once.
    EXPECT_TRUE(text.mid(text.indexOf(";\n", vat + 60)).startsWith(";\n\n-- "));
    EXPECT_TRUE(
        text.contains("-- Tabela: dziwna`tabela; x\nDROP TABLE IF EXISTS `dziwna``tabela; x`;\n"));
    EXPECT_TRUE(text.contains(", DEFAULT, ")); // the generated column
    // Definitions between DELIMITER lines under their own sql_mode; routines
    // before the views that may call them, views in an order they can be created.
    const QString mode = c.query("SELECT @@sql_mode").text(0, 0);
    // The mode is that of the session that created the trigger, because the server stores it with
    // the definition and applies it when the body runs.
    EXPECT_TRUE(text.contains(
        "-- Trigger: trg_poz\nDROP TRIGGER IF EXISTS `trg_poz`;\nSET SESSION sql_mode = '" + mode +
        "';\nDELIMITER $$\n"
        "CREATE TRIGGER `trg_poz` BEFORE INSERT ON `tav_sprzedaz_poz` FOR EACH ROW BEGIN\n"));
    // After the definition the dump returns to its own mode, so that later statements do not run
    // under the routine's mode.
    EXPECT_TRUE(
        text.contains("END$$\nDELIMITER ;\nSET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';\n"));
    // The delimiter grows until it no longer occurs in the definition: this body holds $$, so $$$
    // is used.
    EXPECT_TRUE(
        text.contains("-- Funkcja: f$\nDROP FUNCTION IF EXISTS `f$`;\nSET SESSION sql_mode = '" +
                      mode + "';\nDELIMITER $$$\n"));
    EXPECT_LT(text.indexOf("-- Tabela: "), text.indexOf("-- Procedura: licz_dokumenty"));
    EXPECT_LT(text.indexOf("-- Procedura: licz_dokumenty"), text.indexOf("-- Funkcja: "));
    EXPECT_LT(text.indexOf("-- Funkcja: "), text.indexOf("-- Widok: v_z"));
    EXPECT_LT(text.indexOf("-- Widok: v_z"), text.indexOf("-- Widok: v_a"));
    // Triggers come after the tables and their rows; an earlier trg_poz would fire during the
    // loading and trim or fill in the restored data.
    EXPECT_LT(text.indexOf("-- Widok: v_a"), text.indexOf("-- Trigger: "));
    EXPECT_LT(text.indexOf("-- Trigger: "), text.indexOf("-- Zdarzenie: ev_porzadki"));
}

// Goes beyond equal checksums: it also compares a second dump, reads the routine bodies back and
// runs the restored programs.
TEST_F(HostileDumpTest, OurImportRestoresEverything) {
    Connection src;
    src.open(freshDatabase("t_backup_hostile"));
    fill(src);
    const QString file = path("hostile.sql");
    dumpDatabase(src, file);

    Connection dst;
    dst.open(emptyDatabase("t_backup_hostile_copy"));
    const ImportResult result = importDump(dst, file);
    ASSERT_EQ(result.status, ImportResult::Done) << result.message().toStdString();
    expectSameData(src, dst);
    // Nothing changed on the way: the copy's dump is the source's dump.
    const QString again = path("again.sql");
    // Dumping the copy also catches differences that checksums miss, such as a changed column
    // definition or view.
    dumpDatabase(dst, again);
    const QStringList a = withoutHeader(again).split('\n'), b = withoutHeader(file).split('\n');
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) {
            // Shows the first differing line with three lines before it and four after it, from
            // both files, and then stops, since one shift would make the remaining lines differ as
            // well.
            ADD_FAILURE() << "line " << i << ":\n"
                          << a.mid(i - 3, 8).join('\n').toStdString() << "\n-- instead of --\n"
                          << b.mid(i - 3, 8).join('\n').toStdString();
            break;
        }
    // The loop ends with the shorter file, so extra lines at the end of the longer one are noticed
    // only here.
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(storedNames(dst), names);
    EXPECT_EQ(routine(dst, "licz_dokumenty"), routine(src, "licz_dokumenty"));
    EXPECT_EQ(routine(dst, "f$"), routine(src, "f$"));
    // The function joins its text, a semicolon and the argument, so an argument of 5 gives $$ ;;
    // //;5.
    EXPECT_EQ(dst.query("SELECT `f$`(5)").text(0, 0), "$$ ;; //;5");
    // The result lies in a session variable, so it has to be read over the same connection.
    dst.executeDirect("CALL licz_dokumenty(2025, @ile)");
    EXPECT_EQ(dst.query("SELECT @ile").integer(0, 0), 1);
    // Comes last because it changes the copy. The insert leaves ilosc out and puts spaces around
    // the name; the values 1.0000 and grabie can only come from a working trigger.
    dst.executeDirect("INSERT INTO tav_sprzedaz_poz (id, nazwa_tow) VALUES (8, '  grabie ')");
    const auto added = dst.query("SELECT ilosc, nazwa_tow FROM tav_sprzedaz_poz WHERE id = 8");
    EXPECT_EQ(added.raw(0, 0), "1.0000");
    EXPECT_EQ(added.raw(0, 1), "grabie");
}

// The same data through the server's own client, whose rules for delimiters, escapes and comments
// are independent of our import. Here a mistake that our writer and our reader share would show.
TEST_F(HostileDumpTest, MariadbClientRestoresEverything) {
    Connection src;
    src.open(freshDatabase("t_backup_hostile_src"));
    fill(src);
    const QString file = path("hostile.sql");
    dumpDatabase(src, file);
    emptyDatabase("t_backup_hostile_client");
    const ProcessResult client =
        runClient("mariadb", "t_backup_hostile_client", {"--default-character-set=utf8mb4"}, file);
    ASSERT_EQ(client.exitCode, 0) << client.err.toStdString();
    Connection dst;
    dst.open(privateServer("t_backup_hostile_client"));
    expectSameData(src, dst);
    // Compares the names as text, so a failure shows which one was damaged and not just a
    // different checksum.
    EXPECT_EQ(storedNames(dst), names);
}

} // namespace
