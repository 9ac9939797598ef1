// Transformations selected by a PROJ-style definition text ("+korvo=rdnap2008"): the table of named
// transformations, the splitting of the definition into parameters and the handle made from it.
#pragma once
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvo {

struct KorvoHandle;

// Operation results: 0 success, otherwise the operation's own code.
using InitOperation = int (*)(KorvoHandle& handle, const std::vector<std::string>& parameters, std::string& reason);
using FreeOperation = void (*)(KorvoHandle& handle);
using ConvertOperation = int (*)(KorvoHandle& handle, double& a, double& b, double& c);

struct TransformationDescriptor {
    const char* name;
    InitOperation init;             // may be null
    FreeOperation free;             // may be null
    ConvertOperation fromWgs84;     // may be null
    ConvertOperation toWgs84;       // may be null
};

// Result when the descriptor has no operation for a direction.
constexpr int kNoOperation = 1;

struct KorvoHandle {
    KorvoHandle(const TransformationDescriptor& d, std::vector<std::string> p) : descriptor(&d), parameters(std::move(p)) {}
    ~KorvoHandle();
    KorvoHandle(const KorvoHandle&) = delete;
    KorvoHandle& operator=(const KorvoHandle&) = delete;

    const TransformationDescriptor* descriptor;
    std::vector<std::string> parameters;  // the parsed copy of the definition
    std::shared_ptr<void> privateData;    // the descriptor's own data (none for rdnap2008)
};

std::span<const TransformationDescriptor> korvoRegistry();

// More parameters than this make the definition invalid.
constexpr std::size_t kMaxParameters = 199;

// Splits a definition the way PROJ splits its definition strings: a '+' at the start, after a
// blank, tab or newline, or after an already cut character begins a parameter; a '+' after any
// other character is text; blanks around parameters are cut off and text before the first
// parameter is ignored. Nothing when the text has more than kMaxParameters parameters.
std::optional<std::vector<std::string>> splitDefinition(std::string_view definition);

// The transformation name: the rest of the first parameter that begins with "korvo", after the
// one character that follows it (normally '='). Nothing when there is no such parameter or the
// name is empty.
std::optional<std::string> transformationName(const std::vector<std::string>& parameters);

// The handle for a definition, or null with the reason.
std::unique_ptr<KorvoHandle> createHandle(std::string_view definition, std::string& reason);

int fromWgs84(KorvoHandle& handle, double& a, double& b, double& c);
int toWgs84(KorvoHandle& handle, double& a, double& b, double& c);

}  // namespace korvo
