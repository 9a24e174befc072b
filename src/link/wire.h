// Little-endian fields at byte offsets of a wire record (command payloads,
// the status, motion and configuration records), and records declared once
// as their list of typed fields. Every record is encoded and decoded through
// these, never by laying a struct over the bytes.
//
// A record is a plain struct whose members, in order, are its fields on the
// wire: integers and reals of the stated width, std::arrays of them, and
// Reserved<n> for n bytes that go out as zero and are not read. Its size,
// the offset of every field, its encoder and its decoder derive from that
// list:
//
//   struct JogStop {
//     std::uint8_t Axis = 0;
//   };
//   const wire::Bytes<JogStop> bytes = wire::Encode(JogStop{2});
//   const JogStop back = wire::Decode<JogStop>(bytes);
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

namespace veltra::wire {

static_assert(std::endian::native == std::endian::little, "the records are little-endian, as are both targets");

template <typename T>
concept WireValue = std::is_arithmetic_v<T>;

// The caller guarantees offset + sizeof(T) <= bytes.size(); the records have
// fixed sizes and fixed offsets.
template <WireValue T>
void Put(std::span<std::byte> bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

template <WireValue T>
T Get(std::span<const std::byte> bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Bytes a record reserves: zero on the way out, not read on the way in.
template <std::size_t N>
struct Reserved {
  static constexpr std::size_t kBytes = N;
  bool operator==(const Reserved&) const = default;
};

namespace detail {

template <typename T>
struct IsValueArray : std::false_type {};
template <WireValue T, std::size_t N>
struct IsValueArray<std::array<T, N>> : std::true_type {};

template <typename T>
struct IsReserved : std::false_type {};
template <std::size_t N>
struct IsReserved<Reserved<N>> : std::true_type {};

template <typename T>
concept Field = WireValue<T> || IsValueArray<T>::value || IsReserved<T>::value;

template <Field F>
constexpr std::size_t FieldSize() {
  if constexpr (IsReserved<F>::value) {
    return F::kBytes;
  } else if constexpr (IsValueArray<F>::value) {
    return std::tuple_size_v<F> * sizeof(typename F::value_type);
  } else {
    return sizeof(F);
  }
}

// The members of a record, counted by how many initialisers its braces
// take, and bound in order.
inline constexpr std::size_t kMostFields = 24;

template <std::size_t>
struct AnyField {
  template <typename T>
  operator T() const;  // only ever named, never called
};

template <typename T, std::size_t... I>
constexpr bool BracesTake(std::index_sequence<I...>) {
  return requires { T{AnyField<I>{}...}; };
}

template <typename T, std::size_t N = kMostFields>
constexpr std::size_t CountFields() {
  if constexpr (BracesTake<T>(std::make_index_sequence<N>{})) {
    return N;
  } else {
    return CountFields<T, N - 1>();
  }
}

template <typename T>
inline constexpr std::size_t kFieldCount = CountFields<T>();

// The members of the record as a tuple of references, in order.
template <typename R>
constexpr auto FieldsOf(R& record) {
  using T = std::remove_const_t<R>;
  constexpr std::size_t kCount = kFieldCount<T>;
  static_assert(!BracesTake<T>(std::make_index_sequence<kMostFields + 1>{}),
                "a record of more fields than FieldsOf binds: add a line for it");
  // clang-format off
#define VELTRA_BIND_FIELDS(count, ...) \
  if constexpr (kCount == count) { auto& [__VA_ARGS__] = record; return std::tie(__VA_ARGS__); } else
  VELTRA_BIND_FIELDS(1, a)
  VELTRA_BIND_FIELDS(2, a, b)
  VELTRA_BIND_FIELDS(3, a, b, c)
  VELTRA_BIND_FIELDS(4, a, b, c, d)
  VELTRA_BIND_FIELDS(5, a, b, c, d, e)
  VELTRA_BIND_FIELDS(6, a, b, c, d, e, f)
  VELTRA_BIND_FIELDS(7, a, b, c, d, e, f, g)
  VELTRA_BIND_FIELDS(8, a, b, c, d, e, f, g, h)
  VELTRA_BIND_FIELDS(9, a, b, c, d, e, f, g, h, i)
  VELTRA_BIND_FIELDS(10, a, b, c, d, e, f, g, h, i, j)
  VELTRA_BIND_FIELDS(11, a, b, c, d, e, f, g, h, i, j, k)
  VELTRA_BIND_FIELDS(12, a, b, c, d, e, f, g, h, i, j, k, l)
  VELTRA_BIND_FIELDS(13, a, b, c, d, e, f, g, h, i, j, k, l, m)
  VELTRA_BIND_FIELDS(14, a, b, c, d, e, f, g, h, i, j, k, l, m, n)
  VELTRA_BIND_FIELDS(15, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o)
  VELTRA_BIND_FIELDS(16, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p)
  VELTRA_BIND_FIELDS(17, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q)
  VELTRA_BIND_FIELDS(18, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r)
  VELTRA_BIND_FIELDS(19, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s)
  VELTRA_BIND_FIELDS(20, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t)
  VELTRA_BIND_FIELDS(21, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u)
  VELTRA_BIND_FIELDS(22, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v)
  VELTRA_BIND_FIELDS(23, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w)
  VELTRA_BIND_FIELDS(24, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x)
  { static_assert(kCount > 0, "a record without fields"); }
#undef VELTRA_BIND_FIELDS
  // clang-format on
}

template <typename T>
using FieldTuple = decltype(FieldsOf(std::declval<T&>()));

template <typename T, std::size_t I>
using FieldType = std::remove_cvref_t<std::tuple_element_t<I, FieldTuple<T>>>;

// The offset of every field, and the size of the record last.
template <typename T, std::size_t... I>
constexpr std::array<std::size_t, sizeof...(I) + 1> Offsets(std::index_sequence<I...>) {
  std::array<std::size_t, sizeof...(I) + 1> offsets{};
  std::size_t at = 0;
  ((offsets[I] = at, at += FieldSize<FieldType<T, I>>()), ...);
  offsets[sizeof...(I)] = at;
  return offsets;
}

template <typename T>
inline constexpr auto kOffsets = Offsets<T>(std::make_index_sequence<kFieldCount<T>>{});

template <Field F>
void PutField(std::span<std::byte> bytes, std::size_t offset, const F& value) {
  if constexpr (IsValueArray<F>::value) {
    // Little-endian elements back to back, as the array holds them.
    std::memcpy(bytes.data() + offset, value.data(), FieldSize<F>());
  } else if constexpr (WireValue<F>) {
    Put(bytes, offset, value);
  }
}

template <Field F>
void GetField(std::span<const std::byte> bytes, std::size_t offset, F& value) {
  if constexpr (IsValueArray<F>::value) {
    std::memcpy(value.data(), bytes.data() + offset, FieldSize<F>());
  } else if constexpr (WireValue<F>) {
    value = Get<F>(bytes, offset);
  }
}

}  // namespace detail

// A struct whose members are the fields of a record.
template <typename T>
concept Record = std::is_class_v<T> && std::is_aggregate_v<T>;

// The bytes the record takes on the wire.
template <Record T>
inline constexpr std::size_t kSize = detail::kOffsets<T>[detail::kFieldCount<T>];

template <Record T>
using Bytes = std::array<std::byte, kSize<T>>;

template <Record T>
Bytes<T> Encode(const T& record) {
  Bytes<T> bytes{};
  const auto fields = detail::FieldsOf(record);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (detail::PutField(bytes, detail::kOffsets<T>[I], std::get<I>(fields)), ...);
  }(std::make_index_sequence<detail::kFieldCount<T>>{});
  return bytes;
}

template <Record T>
T Decode(std::span<const std::byte, kSize<T>> bytes) {
  T record{};
  const auto fields = detail::FieldsOf(record);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (detail::GetField(bytes, detail::kOffsets<T>[I], std::get<I>(fields)), ...);
  }(std::make_index_sequence<detail::kFieldCount<T>>{});
  return record;
}

}  // namespace veltra::wire
