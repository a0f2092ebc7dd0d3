#include "schemaform/SchemaFormPattern.h"

#include "schemaform/SchemaFormPatternEngine.h"

SchemaFormPattern::SchemaFormPattern(const QString &source)
    : m_source(source)
    , m_thread(std::this_thread::get_id())
{
    m_error = SchemaFormPatternEngine::check(m_source);
    m_valid = m_error.isEmpty();
}

std::optional<bool> SchemaFormPattern::search(const QString &text) const
{
    if (!m_valid)
        return false;
    if (m_thread != std::this_thread::get_id())
        return SchemaFormPatternEngine::search(m_source, text);
    if (m_hasLast && m_lastText == text)
        return m_lastResult;
    m_lastResult = SchemaFormPatternEngine::search(m_source, text);
    m_lastText = text;
    m_hasLast = true;
    return m_lastResult;
}
