#include "transform/Split.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

#include "envelopes/composites/EnvSum.hpp"
#include "envelopes/primitives/Rect.hpp"

namespace pulsewave {

namespace {

using Blocks = std::vector<std::shared_ptr<EnvSum>>;

[[noreturn]] void edgeInsidePiece() {
    throw std::runtime_error("Block can not cover the envelope! Block edge falls in env duration.");
}

[[noreturn]] void pieceInNoBlock() { throw std::runtime_error("There is env not in any block!"); }

// Every block tested in order: works for any bounds, NaN and unsorted ones included.
void placeByScan(const EnvPtr& piece, double s, double e, const std::vector<double>& starts,
                 const std::vector<double>& ends, const Blocks& blocks) {
    bool placed = false;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (s >= starts[i] && e <= ends[i]) {
            blocks[i]->iadd(piece);
            placed = true;
        } else if ((starts[i] > s && e > starts[i]) || (ends[i] > s && e > ends[i])) {
            edgeInsidePiece();
        }
    }
    if (!placed) pieceInNoBlock();
}

bool ascending(const std::vector<double>& v) {
    for (std::size_t i = 1; i < v.size(); ++i)
        if (!(v[i - 1] <= v[i])) return false;  // also false for NaN
    return true;
}

// Same outcome as placeByScan when starts and ends are each ascending: the containing
// blocks form one index range, and only the first bound past s can lie inside the piece.
void placeBySearch(const EnvPtr& piece, double s, double e, const std::vector<double>& starts,
                   const std::vector<double>& ends, const Blocks& blocks) {
    if (std::isnan(s) || std::isnan(e)) pieceInNoBlock();
    const auto firstStartAfter = std::upper_bound(starts.begin(), starts.end(), s);
    const auto firstEndAfter = std::upper_bound(ends.begin(), ends.end(), s);
    if ((firstStartAfter != starts.end() && e > *firstStartAfter) ||
        (firstEndAfter != ends.end() && e > *firstEndAfter))
        edgeInsidePiece();
    const auto lo =
        static_cast<std::size_t>(std::lower_bound(ends.begin(), ends.end(), e) - ends.begin());
    const auto hi = static_cast<std::size_t>(firstStartAfter - starts.begin());
    if (lo >= hi) pieceInNoBlock();
    for (std::size_t i = lo; i < hi; ++i) blocks[i]->iadd(piece);
}

}  // namespace

std::vector<EnvPtr> split(const EnvPtr& env, const std::vector<double>& starts,
                          const std::vector<double>& ends) {
    if (starts.size() != ends.size())
        throw std::runtime_error("starts and ends must have the same size.");
    const std::size_t n = starts.size();
    if (n == 1) {
        if (starts[0] > env->start() || env->end() > ends[0])
            throw std::runtime_error("Block can not cover the envelope!");
        return {env};
    }

    Blocks blocks;
    blocks.reserve(n);
    for (std::size_t i = 0; i < n; ++i) blocks.push_back(std::make_shared<EnvSum>());
    const auto place = ascending(starts) && ascending(ends) ? placeBySearch : placeByScan;
    // Nodes never change, so one start/end query per piece serves every block.
    const auto placePiece = [&](const EnvPtr& piece) {
        place(piece, piece->start(), piece->end(), starts, ends, blocks);
    };
    if (env->envType == EnvType::EnvSum) {
        for (const auto& piece : static_cast<const EnvSum&>(*env).children) placePiece(piece);
    } else {
        placePiece(env);
    }

    const bool complex = env->is_complex();
    std::vector<EnvPtr> result;
    result.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        EnvPtr block = blocks[i];
        // A silent marker keeps an empty block's extent at its start.
        if (blocks[i]->children.empty()) block->iadd(std::make_shared<Rect>(starts[i], 0.0, 0.0f));
        if (complex && !block->is_complex()) block = block->mulComplex({1.0f, 0.0f});
        result.push_back(std::move(block));
    }
    return result;
}

}  // namespace pulsewave
