#include "schemaform/SchemaFormPattern.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QThread>
#include <QThreadStorage>

namespace {

// One engine per thread, deleted with its thread (the main thread's with the application).
QJSEngine *threadEngine()
{
    static QThreadStorage<QJSEngine *> engines;
    if (!engines.hasLocalData())
        engines.setLocalData(new QJSEngine);
    return engines.localData();
}

// Escapes that only the Unicode mode knows; read without it they would silently mean plain letters
// ("\\p{L}" the text "p{L}").
QString unsupportedEscape(const QString &source)
{
    for (qsizetype i = 0; i + 2 < source.size(); ++i) {
        if (source.at(i) != QLatin1Char('\\'))
            continue;
        const QChar kind = source.at(i + 1);
        if (source.at(i + 2) == QLatin1Char('{') &&
            (kind == QLatin1Char('p') || kind == QLatin1Char('P') || kind == QLatin1Char('u')))
            return QStringLiteral("the escape \\%1{...} needs Unicode mode, which is not supported").arg(kind);
        ++i;
    }
    return {};
}

} // namespace

SchemaFormPattern::SchemaFormPattern(const QString &source)
    : m_source(source)
{
    compile();
}

void SchemaFormPattern::compile()
{
    m_valid = false;
    m_error.clear();
    m_expression = QJSValue();
    m_test = QJSValue();
    m_hasLast = false;
    m_thread = QThread::currentThread();
    if (!QCoreApplication::instance()) {
        m_error = QStringLiteral("no JavaScript engine outside the application");
        return;
    }
    QJSEngine *engine = threadEngine();
    const QString refused = unsupportedEscape(m_source);
    if (!refused.isEmpty()) {
        m_error = refused;
        return;
    }
    QJSValue constructor = engine->globalObject().property(QStringLiteral("RegExp"));
    // Without the "u" flag: the engine's Unicode mode misses matches that do not start at the
    // beginning of the text.
    const QJSValue expression = constructor.callAsConstructor({m_source});
    if (engine->hasError())
        engine->catchError();
    if (expression.isError() || !expression.isObject()) {
        m_error = expression.toString();
        return;
    }
    m_expression = expression;
    m_test = expression.property(QStringLiteral("test"));
    m_valid = m_test.isCallable();
    if (!m_valid)
        m_error = QStringLiteral("the engine gave no RegExp");
}

bool SchemaFormPattern::found(const QString &text) const
{
    if (m_thread && m_thread != QThread::currentThread())
        return SchemaFormPattern(m_source).found(text);
    if (!m_valid)
        return false;
    if (m_hasLast && m_lastText == text)
        return m_lastFound;
    QJSValue result = m_test.callWithInstance(m_expression, {text});
    if (result.isError())
        threadEngine()->catchError();
    m_lastText = text;
    m_lastFound = result.isBool() && result.toBool();
    m_hasLast = true;
    return m_lastFound;
}
