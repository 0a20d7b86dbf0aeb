#include "transform/Split.hpp"

#include <complex>
#include <stdexcept>

#include "envelopes/EnvSum.hpp"
#include "envelopes/Rect.hpp"

namespace pulsewave {

namespace {

using Blocks = std::vector<std::shared_ptr<EnvSum>>;

void placePiece(const EnvPtr& piece, const std::vector<double>& starts,
                const std::vector<double>& ends, const Blocks& blocks) {
    // Nodes never change, so one query per piece serves every block.
    const double s = piece->start();
    const double e = piece->end();
    bool placed = false;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (s >= starts[i] && e <= ends[i]) {
            blocks[i]->iadd(piece);
            placed = true;
        } else if ((starts[i] > s && e > starts[i]) || (ends[i] > s && e > ends[i])) {
            throw std::runtime_error(
                "Block can not cover the envelope! Block edge falls in env duration.");
        }
    }
    if (!placed) throw std::runtime_error("There is env not in any block!");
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
    if (env->envType == EnvType::EnvSum) {
        for (const auto& piece : static_cast<const EnvSum&>(*env).children)
            placePiece(piece, starts, ends, blocks);
    } else {
        placePiece(env, starts, ends, blocks);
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
