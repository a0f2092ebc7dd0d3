// Rendering a typical catalog description (parse + render, as the home
// screen's cards and the detail screen do for each entry).

#include "jinja/JinjaRenderer.h"

#include <benchmark/benchmark.h>

namespace {

// Uses filters with and without arguments, a membership test, a loop that asks for its last round,
// a comment and a negated condition, so one render passes through many parts of the engine.
const char *const kDescription = R"(# Flow Editor

Wire devices, APIs and online services together in a browser-based editor.

Open the editor at http://{{ ip | default("the device", true) }}:1880 once the container runs.

{% if "orvale-dashboard" in installed %}
Your dashboard is installed: flows can publish straight to its widgets.
{% else %}
Install the [dashboard](launcher://orvale-dashboard) to show flow data on a screen.
{% endif %}

## Detected on this device

{% for c in capabilities %}
  - {{ c | upper }}{% if loop.last %}.{% else %},{% endif %}

{% endfor %}
{% if installed | length > 0 %}
Containers already running: {{ installed | join(", ") }} ({{ installed | length }} in total).
{% endif %}
{# the desktop build never shows the web hint #}
{% if not web %}
Use the device panel to start or stop the editor.
{% endif %}
)";

// Renders `description` with the values a device of the demo gives a template.
void renderWithDeviceContext(benchmark::State &state, const char *description)
{
    const nlohmann::ordered_json context = {
        {"installed", {"orvale-mqtt-bridge", "orvale-dashboard", "orvale-timeseries-db", "viewer"}},
        {"web", false},
        {"ip", "192.168.1.20"},
        {"capabilities", {"gpu", "display", "serial", "can"}},
    };
    for (auto _ : state) {
        JinjaResult r = renderJinja(description, context);
        if (!r.ok)
            state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.text);
    }
}

void BM_RenderDescription(benchmark::State &state)
{
    renderWithDeviceContext(state, kDescription);
}
BENCHMARK(BM_RenderDescription)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// A description that builds its feature list with a macro and a call block
// and trims, wraps and formats with the filters authors use most.
const char *const kMacroDescription = R"({% macro badge(name, on=false) -%}
[{{ name | upper }}{% if on %} ✓{% endif %}]
{%- endmacro %}
{% macro section(title) %}
## {{ title | title }}

{{ caller() | wordwrap(60) }}
{% endmacro %}
# Sensor Dashboard {{ badge("beta", true) }}

{% call section("what it does") %}
Collects readings from every sensor the device exposes and draws them as live charts, with alerts when a value leaves its range; {{ (capabilities | length) }} capabilities were found on this device.
{% endcall %}
{% call section("requirements") %}
{% for c in capabilities | sort | unique %}{{ badge(c, c in ["gpu", "display"]) }} {% endfor %}
{% endcall %}
Installed alongside: {{ installed | reject("equalto", "viewer") | map("title") | join(", ") | truncate(60) }}.
Free space needed: {{ 734003200 | filesizeformat }}; settings: {{ {"ip": ip, "web": web} | tojson }}.
{% set ns = namespace(n=0) %}{% for x in installed if x is string %}{% set ns.n = ns.n + 1 %}{% endfor %}
{{ "%d of %d containers"|format(ns.n, installed | length) }}, average name {{ (installed | map("length") | sum / installed | length) | round(1) }} characters.
)";

void BM_RenderMacroDescription(benchmark::State &state)
{
    renderWithDeviceContext(state, kMacroDescription);
}
BENCHMARK(BM_RenderMacroDescription)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}
