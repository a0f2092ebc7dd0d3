// A description template from a registry, rendered with a context like the launcher's.
#include "jinja/JinjaRenderer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const nlohmann::ordered_json context = nlohmann::ordered_json::parse(R"({
        "installed": ["viewer", "node-red"], "web": false, "ip": "192.168.1.20",
        "capabilities": ["gpu", "camera"], "n": 3, "f": 2.5, "none_value": null, "s": "Hello World",
        "d": {"a": 1, "b": [1, "x"], "items": 5}, "empty": [], "nested": {"x": {"y": "deep"}},
        "users": [{"name": "ann", "age": 31, "city": "Oslo"}, {"name": "Bob", "age": 25, "city": "bergen"},
                  {"name": "cid", "age": 31, "city": "oslo", "admin": true}, {"name": "Dee", "age": 19}],
        "big": 9223372036854775807, "uni": "Grüße, 世界 😀 ǅ", "html": "<b>Tom & \"Jerry\"</b> 'x'",
        "lorem": "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor."})");
    const std::string templ(reinterpret_cast<const char *>(data), size);
    const JinjaResult result = renderJinja(templ, context);
    if (result.ok && result.text.size() > jinja::kMaxOutputBytes)
        std::abort();
    return 0;
}
