// The stored JSON record of an Op: an object tagged by "type", or (read only)
// the array [kind name, field values in stored order...]. Each kind's fields
// are listed once, in stored order, and both the writer and the reader walk
// that list, so the two cannot drift apart.
#include <tuple>

#include "drive/op/op.h"

namespace drive {

namespace {

using json::Json;

// Ties a stored member name to the struct member that holds its value. T and M keep both types
// known at compile time, so the reader can pick the right conversion per field.
template <class T, class M>
struct Field {
  const char* name;
  M T::*member;
};

template <class T, class M>
constexpr Field<T, M> field(const char* name, M T::*member) {
  return {name, member};
}

// Left undefined on purpose of the lookup: a kind without a specialization fails to compile as
// soon as a reader or writer is instantiated for it.
template <class T>
struct Schema;

// The field list is variadic because its entries are separated by commas. Its order fixes both the
// member order of the written text and the positions in the array form, so reordering entries
// changes how stored arrays are read.
#define DRIVE_OP_SCHEMA(Kind, ...)                                               \
  template <>                                                                    \
  struct Schema<op::Kind> {                                                      \
    static constexpr auto fields() { return std::make_tuple(__VA_ARGS__); }      \
  };

DRIVE_OP_SCHEMA(CreateRemote, field("node", &op::CreateRemote::node))
DRIVE_OP_SCHEMA(CreateLocal, field("node", &op::CreateLocal::node))
DRIVE_OP_SCHEMA(Upload, field("node", &op::Upload::node), field("base_revision_id", &op::Upload::base_revision_id))
DRIVE_OP_SCHEMA(Download, field("node", &op::Download::node))
DRIVE_OP_SCHEMA(MoveRemote, field("id", &op::MoveRemote::id), field("parent_id", &op::MoveRemote::parent_id),
                field("name", &op::MoveRemote::name), field("if_version", &op::MoveRemote::if_version))
DRIVE_OP_SCHEMA(MoveLocal, field("id", &op::MoveLocal::id), field("parent_id", &op::MoveLocal::parent_id),
                field("name", &op::MoveLocal::name))
DRIVE_OP_SCHEMA(DeleteRemote, field("id", &op::DeleteRemote::id), field("if_version", &op::DeleteRemote::if_version))
DRIVE_OP_SCHEMA(DeleteLocal, field("id", &op::DeleteLocal::id))
DRIVE_OP_SCHEMA(ConflictCopy, field("remote", &op::ConflictCopy::remote), field("local", &op::ConflictCopy::local),
                field("conflict_name", &op::ConflictCopy::conflict_name))
DRIVE_OP_SCHEMA(MarkSynced, field("node", &op::MarkSynced::node))
DRIVE_OP_SCHEMA(ForgetSynced, field("id", &op::ForgetSynced::id))
DRIVE_OP_SCHEMA(RestoreRemote, field("node", &op::RestoreRemote::node))
DRIVE_OP_SCHEMA(Adopt, field("local", &op::Adopt::local), field("remote", &op::Adopt::remote))
DRIVE_OP_SCHEMA(ConflictRename, field("id", &op::ConflictRename::id), field("name", &op::ConflictRename::name),
                field("conflict_of", &op::ConflictRename::conflict_of),
                field("reason", &op::ConflictRename::reason))
DRIVE_OP_SCHEMA(Evict, field("id", &op::Evict::id))

#undef DRIVE_OP_SCHEMA

template <class T>
constexpr std::size_t field_count() {
  return std::tuple_size_v<decltype(Schema<T>::fields())>;
}

// The member's own type decides whether it may be missing: std::optional members go through opt,
// the rest through req, which reports a missing field.
template <class M>
M read_member(const json::Object& o, const char* name) {
  if constexpr (json::detail::is_optional<M>::value) {
    return o.opt<typename M::value_type>(name);  // missing or null: absent
  } else {
    return o.req<M>(name);
  }
}

template <class T>
T read_object(const Json& j) {
  json::Object o(j, "internally tagged enum Op");
  T out;
  // The comma fold runs left to right, so fields are read in stored order and the first bad one
  // decides the error. Members that are not in the schema, "type" among them, are not asked for.
  std::apply([&](const auto&... f) { ((out.*f.member = read_member<std::remove_reference_t<decltype(out.*f.member)>>(o, f.name)), ...); },
             Schema<T>::fields());
  return out;
}

// [kind name, field values...]: every field present, optional ones as null.
template <class T>
T read_array(const Json& j) {
  constexpr std::size_t n = field_count<T>();
  // The extra element is the kind name in j[0]. For move_remote n is 4, so the array needs 5
  // elements; one with 4 is refused as "invalid length 3". The subtraction cannot wrap, since
  // drive_read refuses an empty array first.
  if (j.size() != n + 1)
    json::fail("invalid length " + std::to_string(j.size() - 1) + ", expected struct variant Op::" +
               std::string(to_string(T::kKind)) + " with " + std::to_string(n) + " elements");
  T out;
  // Starts past the kind name. The comma fold is sequenced, so each i++ finishes before the next
  // field is read and the values line up with the schema.
  std::size_t i = 1;
  std::apply(
      [&](const auto&... f) {
        ((out.*f.member = json::get<std::remove_reference_t<decltype(out.*f.member)>>(j[i++])), ...);
      },
      Schema<T>::fields());
  return out;
}

// Expects j to be an object already. Optional members are written too, as null when unset, so a
// record of a given kind has the same set of members each time.
template <class T>
void write_fields(Json& j, const T& o) {
  std::apply([&](const auto&... f) { ((j[f.name] = o.*f.member), ...); }, Schema<T>::fields());
}

// Follows the order of kOpKinds, and that text is part of the error message the tests compare in
// full.
std::string expected_kinds() {
  std::string s = "one of ";
  for (std::size_t i = 0; i < kOpKindCount; ++i) {
    if (i > 0) s += ", ";
    s += '`';
    s += to_string(kOpKinds[i]);
    s += '`';
  }
  return s;
}

OpKind read_kind(const Json& tag) {
  // Has to come before get_ref, which throws an error of its own when the value is not a string.
  if (!tag.is_string()) json::wrong_type(tag, "variant identifier");
  const auto& name = tag.get_ref<const std::string&>();
  auto kind = parse_op_kind(name);
  // The dereference below relies on json::fail not returning.
  if (!kind) json::fail("unknown variant `" + name + "`, expected " + expected_kinds());
  return *kind;
}

// Turns a run-time kind into a compile-time type through a table with one reader per variant
// alternative. The alternatives of op::Variant must stand in the order of the OpKind values:
// upload has value 2, so readers[2] must build an op::Upload.
template <std::size_t... I>
Op read_as(OpKind kind, bool array, const Json& j, std::index_sequence<I...>) {
  using Reader = Op (*)(const Json&, bool);
  static constexpr Reader readers[] = {+[](const Json& v, bool a) -> Op {
    using T = std::variant_alternative_t<I, op::Variant>;
    return a ? Op(read_array<T>(v)) : Op(read_object<T>(v));
  }...};
  // The index is in range because read_kind only returns kinds that parse_op_kind found in the
  // name table.
  return readers[static_cast<std::size_t>(kind)](j, array);
}

}  // namespace

void to_json(Json& j, const Op& op) {
  j = Json::object();
  // Set before the fields so that "type" comes first in the text, as the golden texts require.
  j["type"] = std::string(op.kind_name());
  op.visit([&](const auto& o) { write_fields(j, o); });
}

// The type_identity argument carries the wanted type, since overloads cannot differ by return type
// alone.
Op drive_read(const Json& j, std::type_identity<Op>) {
  OpKind kind;
  bool array = j.is_array();
  if (array) {
    // Must precede j[0], because indexing an empty constant array is undefined.
    if (j.empty()) json::fail("invalid length 0, expected internally tagged enum Op");
    kind = read_kind(j[0]);
  } else {
    // Building the Object is also what refuses a value that is neither array nor object, such as a
    // bare string.
    const Json* tag = json::Object(j, "internally tagged enum Op").find("type");
    if (tag == nullptr) json::fail("missing field `type`");
    kind = read_kind(*tag);
  }
  return read_as(kind, array, j, std::make_index_sequence<kOpKindCount>{});
}

namespace op {

// Unlike operator<<, this fails with a Serialization error when a text is not valid UTF-8 instead
// of replacing the bad bytes.
Result<std::string> write(const Op& op) { return json::write(op); }

Result<Op> read(std::string_view text) { return json::read<Op>(text); }

}  // namespace op

}  // namespace drive
