// A container's configuration document and its schema, both published by the device, built into
// the form, checked, and written back as the Save button writes it.
#include "FuzzSupport.h"

#include "schemaform/SchemaFormTree.h"

// The pattern engine keeps its objects in its own garbage-collected pages, which the leak checker
// does not scan: what those pages alone refer to (the programs of compiled patterns, the texts of its
// strings) looks leaked. The engine's library is built without the checker, so its frames are the
// ones the allocations name.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libmozjs-102.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::quietLogging();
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
