// A container's configuration document and its schema, both published by the device, built into
// the form, checked, and written back as the Save button writes it.
#include "FuzzSupport.h"

#include "schemaform/SchemaFormTree.h"

#include <QCoreApplication>

// The JavaScript engine keeps its objects in its own garbage-collected pages, which the leak checker
// does not scan: what those pages alone refer to looks leaked, its objects and the text buffers of
// its strings (whose stacks end in Qt's allocator, built without frame pointers).
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt6Qml.so\nleak:QArrayData::allocate\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::quietLogging();
    // Interpreted patterns keep every allocation's stack inside the engine's library.
    qputenv("QV4_FORCE_INTERPRETER", "1");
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
