/*
 * Builds a graph's repr in two passes: a fold measures the full text, visiting a shared node with
 * several links once, then a walk writes it. The measured length decides whether the text is
 * written whole or cut to a short head with a note, since the writer repeats shared nodes for each
 * path. Both passes use the same helpers for leaves, opening words and shown children, which keeps
 * the measured length equal to the written one.
 */
#include "envelopes/base/ReprText.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include "common/Interrupt.hpp"
#include "envelopes/base/GraphFold.hpp"

namespace pulsewave {

namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

// Compares before adding, so the sum cannot wrap; a saturated operand stays saturated.
std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    return a > kSaturated - b ? kSaturated : a + b;
}

// Nodes whose text is written around their children's; every other node prints its own
// repr (a primitive's name, or a name that already shows its child, like a Drag's).
bool isLeaf(const AbstractEnvelope& node) {
    switch (node.envType) {
        case EnvType::EnvSum:
        case EnvType::EnvShift:
        case EnvType::EnvProd:
        case EnvType::EnvMix:
            return false;
        default:
            return true;
    }
}

const char* opening(const AbstractEnvelope& node) {
    switch (node.envType) {
        case EnvType::EnvSum:
            return "EnvSum(";
        case EnvType::EnvShift:
            return "EnvShift(";
        case EnvType::EnvProd:
            return "EnvProd(";
        default:
            return "EnvMix(";
    }
}

// The nodes a node's text shows: an EnvMix shows its child, not its carrier.
std::size_t shownChildren(const AbstractEnvelope& node, std::size_t links) {
    return node.envType == EnvType::EnvMix ? 1 : links;
}

// Length of the full text, saturating.
std::uint64_t textLength(const AbstractEnvelope& root) {
    return foldGraph<std::uint64_t>(
        root, [](const AbstractEnvelope& node, const std::vector<std::uint64_t>& kids) {
            if (isLeaf(node)) return static_cast<std::uint64_t>(node.repr().size());
            const std::size_t shown = shownChildren(node, kids.size());
            // The 1 is the closing parenthesis. A sum of children 4 and 5 long gives 7 + 1 + 4 +
            // (5 + 2) = 19.
            std::uint64_t n = std::char_traits<char>::length(opening(node)) + 1;
            for (std::size_t i = 0; i < shown; ++i) n = add(n, add(kids[i], i ? 2 : 0));
            return n;
        });
}

// Writes the text, stopping once `out` holds `limit` characters or more.
void writeText(const AbstractEnvelope& root, std::string& out, std::size_t limit) {
    struct Frame {
        std::vector<const AbstractEnvelope*> kids;
        std::size_t next;
    };
    std::vector<Frame> path;
    const auto open = [&](const AbstractEnvelope& node) {
        if (isLeaf(node)) {
            out += node.repr();
            return;
        }
        out += opening(node);
        Frame f{{}, 0};
        const std::size_t shown = shownChildren(node, node.linkCount());
        for (std::size_t i = 0; i < shown; ++i) f.kids.push_back(node.link(i));
        path.push_back(std::move(f));
    };
    open(root);
    while (!path.empty() && out.size() < limit) {
        pollInterrupt();
        Frame& top = path.back();
        if (top.next == top.kids.size()) {
            out += ')';
            path.pop_back();
            continue;
        }
        // The index advances before open() runs, because open() may grow the path and leave `top`
        // dangling.
        if (top.next) out += ", ";
        open(*top.kids[top.next++]);
    }
}

}  // namespace

std::string reprText(const AbstractEnvelope& root) {
    const std::uint64_t length = textLength(root);
    std::string out;
    if (length <= kMaxReprChars) {
        out.reserve(static_cast<std::size_t>(length));
        writeText(root, out, static_cast<std::size_t>(length));
        return out;
    }
    writeText(root, out, kReprHeadChars);
    // Names and openings are appended whole, so the text can overshoot; this trims it and never
    // pads, the full text being longer.
    out.resize(kReprHeadChars);
    out += "... (";
    // A saturated length is only a lower bound, hence "more than" one below it.
    out += length == kSaturated ? "more than " + std::to_string(kSaturated - 1)
                                : std::to_string(length);
    return out + " characters in all)";
}

}  // namespace pulsewave
