// A container's configuration document and its schema, both published by the device, built into
// the form, checked, and written back as the Save button writes it.
#include "FuzzSupport.h"

#include "schemaform/SchemaFormTree.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::quietLogging();
    // Patterns run in the JavaScript engine, which needs the application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // "configuration\0schema"
    const auto [config, schema] = fuzz::splitAt(fuzz::bytes(data, size), '\0');
    SchemaFormTree tree;
    tree.loadText(QString::fromUtf8(config), QString::fromUtf8(schema));
    if (!tree.usable())
        return 0;
    QString message;
    (void)tree.isValid();
    (void)tree.firstInvalid(&message);
    (void)tree.root()->path();
    (void)tree.written().dump();
    return 0;
}
