#pragma once

#include <QString>

#include <stdexcept>

// A schema or document that the form cannot use. `where` is the member's path ("network.port"),
// empty for the documents as a whole.
class SchemaFormError : public std::runtime_error {
public:
    SchemaFormError(const QString &where, const QString &what)
        : std::runtime_error((where.isEmpty() ? what : where + QStringLiteral(": ") + what).toStdString())
        , reason(where.isEmpty() ? what : where + QStringLiteral(": ") + what)
    {}

    QString reason;
};
