// A registry's bundle document (the demos of the wizard), read as the launcher reads it.
#include "FuzzSupport.h"

#include "catalog/Wizard.h"
#include "utils/JsonParse.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<nlohmann::ordered_json> document =
        JsonParse::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    // Registry text may be any JSON. Looping over an object would walk its values, so only an
    // array goes on.
    if (!document || !document->is_array())
        return 0;
    std::vector<nlohmann::ordered_json> bundles;
    // Entries that aren't objects are dropped: [1, {"a": 2}] hands one bundle to the wizard.
    for (const auto &bundle : *document)
        if (bundle.is_object())
            bundles.push_back(bundle);
    Wizard wizard = Wizard::FromDynamic(bundles);
    for (WizardBundle &bundle : wizard.options) {
        // Each choice is shown before its selection is read, and the bundle's items are gathered
        // last.
        for (WizardChoice &choice : bundle.options) {
            choice.show();
            (void)choice.currentSelection();
        }
        (void)bundle.selectedItems();
    }
    return 0;
}
