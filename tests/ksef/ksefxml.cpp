/*
 * Gives the KSeF tests two independent ways to look at an invoice's XML. values() and value() pick
 * texts out by XPath with libxml2, and xmllintProblems() validates a file with the separate
 * xmllint program, against the schema folder that schemaDir() names.
 */
#include "ksefxml.h"

#include "fa3schema.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <gtest/gtest.h>

#include <memory>

namespace tav::ksef::test {

QString schemaDir() {
    return QStringLiteral(TAV_KSEF_TEST_SCHEMA_DIR);
}

QStringList values(const QByteArray& xml, const char* xpath) {
    QStringList out;
    // Document, context and result are declared in this order so that they are freed in reverse:
    // the result's nodes and the context both point into the document.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.constData(), int(xml.size()), "t.xml", "UTF-8", XML_PARSE_NONET),
        &xmlFreeDoc);
    if (!doc) {
        ADD_FAILURE() << "not XML";
        return out;
    }
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctx(
        xmlXPathNewContext(doc.get()), &xmlXPathFreeContext);
    // XPath 1.0 has no default namespace, so elements of the invoice are found only through this
    // prefix.
    xmlXPathRegisterNs(ctx.get(), BAD_CAST "f",
                       BAD_CAST "http://crd.gov.pl/wzor/2025/06/25/13775/");
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathEvalExpression(BAD_CAST xpath, ctx.get()), &xmlXPathFreeObject);
    // A malformed expression, or one that gives a number or a text instead of nodes, ends as an
    // empty list.
    if (!result || !result->nodesetval)
        return out;
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
        // A copy that belongs to the caller, so it is freed with xmlFree once converted.
        xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
        out << QString::fromUtf8(reinterpret_cast<const char*>(text));
        xmlFree(text);
    }
    return out;
}

// None and several are both failures, so a test cannot pass on the first of two elements by
// accident.
QString value(const QByteArray& xml, const char* xpath) {
    const QStringList all = values(xml, xpath);
    if (all.size() != 1) {
        ADD_FAILURE() << xpath << " selects " << all.size() << " elements";
        return {};
    }
    return all.front();
}

QString xmllintProblems(const QString& file) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The catalog maps the addresses of imported schemas to local files; with --nonet they could
    // not be fetched.
    env.insert(QStringLiteral("XML_CATALOG_FILES"),
               QDir(schemaDir()).filePath(QStringLiteral("catalog.xml")));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xmllint"),
            {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"),
             QDir(schemaDir()).filePath(QString::fromLatin1(kFa3SchemaFile)), file});
    // Also the answer when xmllint could not be started at all.
    if (!p.waitForFinished(60000))
        return QStringLiteral("xmllint did not finish");
    const QString err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? QString() : err;
}

} // namespace tav::ksef::test
