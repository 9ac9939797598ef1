#include "Korvo.h"

#include <array>

#include "Rdnap2008.h"

namespace korvo {

namespace {

int rdnap2008Init(KorvoHandle&, const std::vector<std::string>&, std::string& reason) {
    if (builtInGrids()) return 0;
    reason = "rdnap2008 is not available: the library was built without the RDNAPTRANS 2008 grids";
    return 1;
}
int rdnap2008From(KorvoHandle&, double& a, double& b, double& c) { return rdnap2008FromWgs84(*builtInGrids(), a, b, c); }
int rdnap2008To(KorvoHandle&, double& a, double& b, double& c) { return rdnap2008ToWgs84(*builtInGrids(), a, b, c); }

// The init operation only refuses the transformation when its grids were not built in.
constexpr std::array<TransformationDescriptor, 1> kRegistry{{
    {"rdnap2008", rdnap2008Init, nullptr, rdnap2008From, rdnap2008To},
}};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

KorvoHandle::~KorvoHandle() {
    if (descriptor && descriptor->free) descriptor->free(*this);
}

std::span<const TransformationDescriptor> korvoRegistry() { return kRegistry; }

std::optional<std::vector<std::string>> splitDefinition(std::string_view text) {
    // Walks the text as PROJ does, marking cut characters (cut[i]) instead of writing NULs. The '+'
    // that begins a parameter is not cut, so "++x" is one parameter "+x".
    struct Span {
        std::size_t begin, end;
    };
    std::vector<Span> spans;
    std::vector<bool> cut(text.size(), false);
    std::size_t blankRun = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && (i == 0 || cut[i - 1] || blankRun > 0)) {
            if (!spans.empty()) spans.back().end = i - blankRun;  // trailing blanks of the previous one
            blankRun = 0;
            if (spans.size() == kMaxParameters) return std::nullopt;
            spans.push_back({i + 1, text.size()});
            continue;
        }
        if (isBlank(c)) {
            // Leading blanks of a parameter (or before the first) are cut; inner ones are kept
            // unless a '+' follows them.
            if (i == 0 || cut[i - 1] || spans.empty() || spans.back().begin == i) {
                cut[i] = true;
                if (!spans.empty() && spans.back().begin == i) spans.back().begin = i + 1;
            } else {
                ++blankRun;
            }
            continue;
        }
        blankRun = 0;
    }
    if (!spans.empty()) spans.back().end = text.size() - blankRun;

    std::vector<std::string> parameters;
    parameters.reserve(spans.size());
    for (const Span& s : spans) parameters.emplace_back(text.substr(s.begin, s.end > s.begin ? s.end - s.begin : 0));
    return parameters;
}

std::optional<std::string> transformationName(const std::vector<std::string>& parameters) {
    constexpr std::string_view kKey = "korvo";
    for (const std::string& p : parameters) {
        if (!std::string_view(p).starts_with(kKey)) continue;
        // A bare "korvo" or "korvo=" names nothing (and never reads past the parameter).
        if (p.size() <= kKey.size() + 1) return std::nullopt;
        return p.substr(kKey.size() + 1);
    }
    return std::nullopt;
}

std::unique_ptr<KorvoHandle> createHandle(std::string_view definition, std::string& reason) {
    if (definition.empty()) {
        reason = "empty definition";
        return nullptr;
    }
    const auto parameters = splitDefinition(definition);
    if (!parameters) {
        reason = "more than " + std::to_string(kMaxParameters) + " parameters";
        return nullptr;
    }
    const auto name = transformationName(*parameters);
    if (!name) {
        reason = "no \"+korvo=<name>\" parameter";
        return nullptr;
    }
    for (const TransformationDescriptor& d : korvoRegistry()) {
        if (*name != d.name) continue;
        auto handle = std::make_unique<KorvoHandle>(d, *parameters);
        if (d.init && d.init(*handle, handle->parameters, reason) != 0) {
            if (reason.empty()) reason = std::string(d.name) + " refused the definition";
            return nullptr;
        }
        return handle;
    }
    reason = "unknown transformation \"" + *name + "\"";
    return nullptr;
}

int fromWgs84(KorvoHandle& h, double& a, double& b, double& c) {
    return h.descriptor->fromWgs84 ? h.descriptor->fromWgs84(h, a, b, c) : kNoOperation;
}

int toWgs84(KorvoHandle& h, double& a, double& b, double& c) {
    return h.descriptor->toWgs84 ? h.descriptor->toWgs84(h, a, b, c) : kNoOperation;
}

}  // namespace korvo
