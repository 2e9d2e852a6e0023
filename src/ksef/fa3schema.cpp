/*
 * Checks generated invoice XML against the FA(3) schema with libxml2 and turns the first error
 * into a Polish message that names the field. schemaDirectory finds the schema folder; validateFa3
 * gets the compiled schema from loadSchema and runs the document through it. In both steps libxml2
 * reports through the collect callback into a local list of Problem entries, which is read once
 * the call returns. Compiled schemas and the record of loaded catalogs stay in function statics
 * for the life of the process, keyed by the folder path as given.
 */
#include "fa3schema.h"

#include "invoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

#include <map>
#include <memory>

namespace tav::ksef {

namespace {

struct SchemaDeleter {
    void operator()(xmlSchema* s) const { xmlSchemaFree(s); }
};
using Schema = std::unique_ptr<xmlSchema, SchemaDeleter>;

struct Problem {
    int line = 0;
    QString message;
    QString field;
    QString path;
};

// The element's local names from the root down: Fa/Podmiot2/.../NIP.
QString elementPath(const xmlNode* node) {
    QStringList parts;
    // The walk ends at the document node, which is a parent but not an element. Prepending puts
    // the root first.
    for (; node && node->type == XML_ELEMENT_NODE; node = node->parent)
        parts.prepend(QString::fromUtf8(reinterpret_cast<const char*>(node->name)));
    return parts.join(QLatin1Char('/'));
}

// Called by libxml2 for each error, with `data` being the vector given at registration. The error
// belongs to libxml2, so its texts are copied here.
void collect(void* data, xmlErrorPtr error) {
    auto* problems = static_cast<std::vector<Problem>*>(data);
    Problem p;
    p.line = error->line;
    p.message = QString::fromUtf8(error->message).trimmed();
    // An error may come without a node or with one that is not an element. Field and path then
    // stay empty, and fieldInWords answers "nieznane".
    if (const auto* node = static_cast<const xmlNode*>(error->node);
        node && node->type == XML_ELEMENT_NODE) {
        p.field = QString::fromUtf8(reinterpret_cast<const char*>(node->name));
        p.path = elementPath(node);
    }
    problems->push_back(p);
}

// Swallows the messages libxml2 would otherwise print to stderr while a schema is parsed.
void collectGeneric(void*, const char*, ...) {}

// Every import is resolved through the catalogs; a location that is still
// remote is refused instead of fetched.
void useLocalFilesOnly(const QString& schemaDir) {
    static std::map<QString, bool> loaded;
    xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    // operator[] enters false for a new folder, and true is set only after a successful load, so a
    // failed catalog is tried again on the next call.
    if (loaded[schemaDir])
        return;
    const QByteArray catalog =
        QDir(schemaDir).filePath(QStringLiteral("catalog.xml")).toLocal8Bit();
    if (xmlLoadCatalog(catalog.constData()) != 0)
        throw KsefError(QStringLiteral("Nie można wczytać katalogu schematów KSeF: %1")
                            .arg(QString::fromLocal8Bit(catalog)));
    loaded[schemaDir] = true;
}

// The cache keeps ownership of the returned schema, so callers must not free it. Entries are not
// removed, and the pointer stays valid. A failed parse throws before anything is cached, so the
// next call reads the files again.
xmlSchema* loadSchema(const QString& schemaDir) {
    static std::map<QString, Schema> cache;
    auto it = cache.find(schemaDir);
    if (it != cache.end())
        return it->second.get();
    // The catalog has to be in place before xmlSchemaParse, which resolves the imports while it
    // runs.
    useLocalFilesOnly(schemaDir);
    const QByteArray file =
        QDir(schemaDir).filePath(QString::fromLatin1(kFa3SchemaFile)).toLocal8Bit();
    std::vector<Problem> problems;
    xmlSchemaParserCtxt* parser = xmlSchemaNewParserCtxt(file.constData());
    xmlSchemaSetParserStructuredErrors(parser, collect, &problems);
    xmlSetGenericErrorFunc(nullptr, collectGeneric);
    Schema schema(xmlSchemaParse(parser));
    xmlSchemaFreeParserCtxt(parser);
    // The generic handler is global to libxml2; a null function brings back its default.
    xmlSetGenericErrorFunc(nullptr, nullptr);
    if (!schema) {
        throw KsefError(QStringLiteral("Nie można wczytać schematu FA(3) z pliku %1%2")
                            .arg(QString::fromLocal8Bit(file),
                                 problems.empty()
                                     ? QString()
                                     : QStringLiteral(": ") + problems.front().message));
    }
    return cache.emplace(schemaDir, std::move(schema)).first->second.get();
}

// The field as an accountant knows it from the invoice, not the schema's
// element name; the party decides whose NIP, name or address it is.
QString fieldInWords(const Problem& p) {
    // A path such as Faktura/Podmiot2/DaneIdentyfikacyjne/NIP gives "NIP nabywcy". The slashes on
    // both sides keep Podmiot2K, the buyer before a correction, from matching Podmiot2.
    const bool seller = p.path.contains(QLatin1String("/Podmiot1/"));
    const bool buyer = p.path.contains(QLatin1String("/Podmiot2/"));
    const QString whose = seller  ? QStringLiteral(" sprzedawcy")
                          : buyer ? QStringLiteral(" nabywcy")
                                  : QString();
    static const std::map<QString, const char*> names = {
        {QStringLiteral("NIP"), "NIP"},
        {QStringLiteral("Nazwa"), "Nazwa"},
        {QStringLiteral("AdresL1"), "Adres"},
        {QStringLiteral("AdresL2"), "Adres"},
        {QStringLiteral("KodKraju"), "Kraj"},
        {QStringLiteral("KodUE"), "Kraj"},
        {QStringLiteral("NrVatUE"), "Numer VAT-UE"},
        {QStringLiteral("NrID"), "Numer identyfikacji podatkowej"},
        {QStringLiteral("P_1"), "Data wystawienia"},
        {QStringLiteral("P_1M"), "Miejsce wystawienia"},
        {QStringLiteral("P_2"), "Numer faktury"},
        {QStringLiteral("P_6"), "Data sprzedaży"},
        {QStringLiteral("P_7"), "Nazwa towaru lub usługi"},
        {QStringLiteral("P_8A"), "Jednostka miary"},
        {QStringLiteral("P_8B"), "Ilość"},
        {QStringLiteral("P_9A"), "Cena netto"},
        {QStringLiteral("P_11"), "Wartość netto"},
        {QStringLiteral("P_12"), "Stawka VAT"},
        {QStringLiteral("P_15"), "Kwota należności ogółem"},
        {QStringLiteral("P_19A"), "Podstawa zwolnienia z VAT"},
        {QStringLiteral("Termin"), "Termin płatności"},
        {QStringLiteral("DataZaplaty"), "Data zapłaty"},
        {QStringLiteral("OpisPlatnosci"), "Forma płatności"},
        {QStringLiteral("NrRB"), "Numer konta"},
        {QStringLiteral("NazwaBanku"), "Nazwa banku"},
    };
    // A field without an entry is shown under its schema name, so a missing translation still
    // gives a usable message.
    const auto it = names.find(p.field);
    if (it == names.end())
        return p.field.isEmpty() ? QStringLiteral("nieznane") : p.field;
    return QString::fromUtf8(it->second) + whose;
}

// The empty test comes first because QDir takes an empty path as the working directory. Only the
// main schema file is looked for; a missing catalog.xml shows up later, when the schema is loaded.
bool holdsSchema(const QString& dir) {
    return !dir.isEmpty() &&
           QFileInfo(QDir(dir).filePath(QString::fromLatin1(kFa3SchemaFile))).isFile();
}

} // namespace

QString schemaDirectory() {
    const QString fromEnvironment = qEnvironmentVariable("TAV_KSEF_SCHEMA_DIR");
    if (!fromEnvironment.isEmpty()) {
        // A value that is set but wrong ends in an error instead of falling back to the other
        // folders, so a mistyped path does not go unnoticed.
        if (holdsSchema(fromEnvironment))
            return fromEnvironment;
        throw KsefError(QStringLiteral("W folderze %1 (TAV_KSEF_SCHEMA_DIR) nie ma schematu FA(3).")
                            .arg(fromEnvironment));
    }
    QStringList candidates;
    // applicationDirPath needs an application object; without one the folders beside the program
    // are left out.
    if (QCoreApplication::instance()) {
        const QString exe = QCoreApplication::applicationDirPath();
        candidates << exe + QStringLiteral("/ksef")
                   << exe + QStringLiteral("/../share/tavola/ksef");
    }
    candidates << QDir::currentPath() + QStringLiteral("/ksef")
               << QStringLiteral(TAV_KSEF_INSTALLED_SCHEMA_DIR);
    for (const QString& dir : candidates)
        if (holdsSchema(dir))
            return QDir::cleanPath(dir);
    throw KsefError(
        QStringLiteral("Nie znaleziono plików schematu FA(3) (folder ksef obok programu "
                       "lub w folderze roboczym). Zainstaluj program ponownie."));
}

void validateFa3(const QByteArray& xml, const QString& schemaDir) {
    xmlSchema* schema = loadSchema(schemaDir);

    // The file name only labels libxml2's messages, nothing is read from disk. The pointer frees
    // the document on the throwing paths too.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.constData(), int(xml.size()), "faktura.xml", "UTF-8", XML_PARSE_NONET),
        &xmlFreeDoc);
    if (!doc)
        throw KsefError(QStringLiteral("Wygenerowany plik nie jest poprawnym dokumentem XML."));

    std::vector<Problem> problems;
    xmlSchemaValidCtxt* ctxt = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(ctxt, collect, &problems);
    // The result is 0 for a valid document, positive for a schema error and negative for a failure
    // inside libxml2. Both non-zero cases refuse the file, and the empty list below covers a
    // refusal without a reported error.
    const int rc = xmlSchemaValidateDoc(ctxt, doc.get());
    xmlSchemaFreeValidCtxt(ctxt);
    if (rc == 0)
        return;
    if (problems.empty())
        throw KsefError(QStringLiteral("Plik nie jest zgodny ze schematem FA(3)."));
    const Problem& p = problems.front();
    // The validator's own English stays out of the message: the field in
    // words is what the user can act on.
    throw KsefError(QStringLiteral("Plik nie jest zgodny ze schematem FA(3): niepoprawna wartość "
                                   "w polu „%1”. Popraw ją na dokumencie albo w danych "
                                   "kontrahenta lub firmy.")
                        .arg(fieldInWords(p)));
}

} // namespace tav::ksef
