// Sharing between opens of one host object (a file, a folder or a raw device).
#include "platform/ntsim/kernel/files.h"

namespace ntsim::kernel {

// Generic bits are stripped and replaced by the file rights they stand for, so later tests only
// need to look at specific bits. MAXIMUM_ALLOWED is granted as full access, the same as
// GENERIC_ALL.
ACCESS_MASK MapGeneric(ACCESS_MASK access) {
  ACCESS_MASK out = access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
  if (access & GENERIC_READ) out |= FILE_GENERIC_READ;
  if (access & GENERIC_WRITE) out |= FILE_GENERIC_WRITE;
  if (access & GENERIC_EXECUTE) out |= FILE_GENERIC_EXECUTE;
  if (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) out |= FILE_ALL_ACCESS;
  return out;
}

// Access is mapped first, so GENERIC_READ counts as reading here. Execute counts as reading and
// append as writing. An open for FILE_READ_ATTRIBUTES alone leaves read, write and del all false.
ShareClaim ClaimOf(ACCESS_MASK access, ULONG share) {
  ShareClaim c;
  access = MapGeneric(access);
  c.read = (access & (FILE_READ_DATA | FILE_EXECUTE)) != 0;
  c.write = (access & (FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
  c.del = (access & DELETE) != 0;
  c.shareRead = (share & FILE_SHARE_READ) != 0;
  c.shareWrite = (share & FILE_SHARE_WRITE) != 0;
  c.shareDelete = (share & FILE_SHARE_DELETE) != 0;
  return c;
}

// The test runs both ways: an open that reads and shares only reading conflicts with a new writer,
// even if the writer shares everything.
bool ClaimsConflict(const ShareClaim& e, const ShareClaim& n) {
  // Opens for attributes only take no part in sharing.
  if (!(n.read || n.write || n.del) || !(e.read || e.write || e.del)) return false;
  if ((n.read && !e.shareRead) || (n.write && !e.shareWrite) || (n.del && !e.shareDelete)) return true;
  if ((e.read && !n.shareRead) || (e.write && !n.shareWrite) || (e.del && !n.shareDelete)) return true;
  return false;
}

namespace {
std::map<std::string, std::weak_ptr<Node>>& Nodes() {
  static std::map<std::string, std::weak_ptr<Node>> nodes;
  return nodes;
}
}  // namespace

// The map holds weak references, so a node lives only while a caller keeps the returned pointer.
// An expired entry is overwritten with a fresh node.
std::shared_ptr<Node> NodeFor(const std::string& key) {
  auto& nodes = Nodes();
  auto it = nodes.find(key);
  if (it != nodes.end())
    if (auto n = it->second.lock()) return n;
  auto n = std::make_shared<Node>();
  n->key = key;
  nodes[key] = n;
  return n;
}

// The old entry is erased only if it still leads to this node, since another node may have taken
// that key.
void RekeyNode(const std::shared_ptr<Node>& node, const std::string& key) {
  auto& nodes = Nodes();
  auto it = nodes.find(node->key);
  if (it != nodes.end() && it->second.lock() == node) nodes.erase(it);
  node->key = key;
  nodes[key] = node;
}

NTSTATUS CheckSharing(Node& node, const ShareClaim& claim) {
  for (const auto& [owner, other] : node.opens)
    if (ClaimsConflict(other, claim)) return STATUS_SHARING_VIOLATION;
  return STATUS_SUCCESS;
}

}  // namespace ntsim::kernel
