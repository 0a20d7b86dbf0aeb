#include "serial/NodeTypes.hpp"

#include <array>
#include <complex>
#include <stdexcept>
#include <type_traits>

#include "common/NodePool.hpp"
#include "envelopes/composites/EnvProd.hpp"
#include "envelopes/composites/EnvShift.hpp"
#include "envelopes/composites/EnvSum.hpp"
#include "envelopes/mixing/EnvMix.hpp"
#include "envelopes/mixing/MixExp.hpp"
#include "envelopes/primitives/Blackman.hpp"
#include "envelopes/primitives/CosineDRAG.hpp"
#include "envelopes/primitives/Drag.hpp"
#include "envelopes/primitives/Flattop.hpp"
#include "envelopes/primitives/FlattopDRAG.hpp"
#include "envelopes/primitives/Gaussian.hpp"
#include "envelopes/primitives/GaussianDRAG.hpp"
#include "envelopes/primitives/Hann.hpp"
#include "envelopes/primitives/Kaiser.hpp"
#include "envelopes/primitives/Rect.hpp"
#include "envelopes/primitives/RippleRect.hpp"
#include "envelopes/primitives/Sampled.hpp"
#include "envelopes/primitives/Sech.hpp"
#include "envelopes/primitives/Shape.hpp"
#include "envelopes/primitives/SuperGaussian.hpp"
#include "envelopes/primitives/Triangle.hpp"

namespace pulsewave {

namespace {

template <class... Nodes>
struct NodeList {};

// Every node type the byte format knows, one per tag. EnvProd<float> reads both product kinds.
using AllNodeTypes =
    NodeList<Gaussian, GaussianDRAG, CosineDRAG, Triangle, Rect, Flattop, RippleRect, MixExp,
             EnvMix, EnvShift, EnvProd<float>, EnvSum, Sampled, Shape, Sech, Hann, Blackman, Kaiser,
             SuperGaussian, FlattopDRAG, Drag>;

// Optional parts of a definition: a link count that the record gives (links(record)), a
// fixed one (kLinks, default 0), a factory (make(record), default the constructor) and a
// required link type (kRequiredLink).
template <class N, class = void>
struct CountsLinks : std::false_type {};
template <class N>
struct CountsLinks<N, std::void_t<decltype(N::links(std::declval<const typename N::Record&>()))>>
    : std::true_type {};

template <class N, class = void>
struct FixedLinks : std::integral_constant<std::size_t, 0> {};
template <class N>
struct FixedLinks<N, std::void_t<decltype(N::kLinks)>>
    : std::integral_constant<std::size_t, N::kLinks> {};

template <class N, class = void>
struct HasFactory : std::false_type {};
template <class N>
struct HasFactory<N, std::void_t<decltype(N::make(std::declval<const typename N::Record&>()))>>
    : std::true_type {};

template <class N, class = void>
struct RequiredLinkOf {
    static constexpr const RequiredLink* value = nullptr;
};
template <class N>
struct RequiredLinkOf<N, std::void_t<decltype(N::kRequiredLink)>> {
    static constexpr const RequiredLink* value = &N::kRequiredLink;
};

// A counted link section is checked by division against what the rest of the string can
// hold, so a forged count can neither overflow nor make us allocate beyond the input's size.
void requireLinkRoom(const char* name, std::uint64_t n, std::size_t at, std::string_view in,
                     std::size_t pos, std::uint64_t claimedLinks) {
    const std::uint64_t room = (in.size() - pos) / sizeof(std::uint32_t);
    if (claimedLinks > room || n > room - claimedLinks)
        throw std::runtime_error("Serialized envelope has an " + std::string(name) +
                                 " child count of " + std::to_string(n) + " at byte " +
                                 std::to_string(at) + ", more than the remaining " +
                                 std::to_string(in.size() - pos) + " bytes can link.");
}

// Reads N's record at `pos` and returns its link count.
template <class N>
std::uint64_t readRecord(std::string_view in, std::size_t& pos, std::uint64_t claimedLinks,
                         typename N::Record& record) {
    const std::size_t at = pos;
    RecordReader reader(in, pos);
    record.fields(reader);
    std::uint64_t links = FixedLinks<N>::value;
    if constexpr (CountsLinks<N>::value) {
        links = N::links(record);
        requireLinkRoom(N::kInfo.name, links, at, in, pos, claimedLinks);
    }
    return links;
}

template <class N>
MadeNode readNode(std::string_view in, std::size_t& pos, std::uint64_t claimedLinks) {
    typename N::Record record{};
    const std::uint64_t links = readRecord<N>(in, pos, claimedLinks, record);
    if constexpr (HasFactory<N>::value)
        return {N::make(record), links};
    else
        return {makeNode<N>(record), links};
}

template <class N>
MadeNode skipNode(std::string_view in, std::size_t& pos, std::uint64_t claimedLinks) {
    typename N::Record record{};
    return {nullptr, readRecord<N>(in, pos, claimedLinks, record)};
}

// The nodes of a train, which the reader builds late (or never, keeping the train packed).
template <class N>
constexpr bool deferred() {
    return N::kInfo.tag == EnvType::EnvShift || N::kInfo.tag == EnvType::EnvProd ||
           N::kInfo.tag == EnvType::EnvSum;
}

template <class... Nodes>
constexpr bool distinctTags(NodeList<Nodes...>) {
    const EnvType tags[] = {Nodes::kInfo.tag...};
    for (std::size_t i = 0; i < sizeof...(Nodes); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (tags[i] == tags[j]) return false;
    return true;
}
static_assert(distinctTags(AllNodeTypes{}), "two node types share a record tag");

template <class... Nodes>
std::array<NodeType, 256> tableOf(NodeList<Nodes...>) {
    std::array<NodeType, 256> table{};
    ((table[static_cast<std::uint8_t>(Nodes::kInfo.tag)] =
          NodeType{Nodes::kInfo.name, &readNode<Nodes>,
                   deferred<Nodes>() ? &skipNode<Nodes> : nullptr, RequiredLinkOf<Nodes>::value}),
     ...);
    return table;
}

}  // namespace

const NodeType* nodeTypeTable() {
    static const std::array<NodeType, 256> table = tableOf(AllNodeTypes{});
    return table.data();
}

}  // namespace pulsewave
