// The open files of an image drive (FAT or exFAT), one node for each open
// file: the handle that holds a node (and a link to its drive that the drive
// clears when it goes, so that a handle outliving it ends quietly), a
// handle's making and its close, and a node's end when its last handle goes;
// what an open and a create refuse.
//
// It knows nothing of what a node holds or how a drive finds one: a node
// need only count its handles in `opens` and note a write in `written`, and
// the drive give `release`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "drives/drive.h"
#include "fat/image_device.h"
#include "platform/dos.h"

// An open of an entry of `attribute` for `access`: 0, or
// DosError::access_denied for a directory or a write to a read-only file.
inline DosError open_refusal(uint8_t attribute, FileAccess access) {
    if ((attribute & DOS_ATTR_DIRECTORY) != 0 || (access_writes(access) && (attribute & DOS_ATTR_READ_ONLY) != 0)) {
        return DosError::access_denied;
    }
    return DosError::ok;
}

// Whether a file may be created with `attribute`: not with the volume or
// directory bit, nor bits 6 and 7.
inline bool may_create_with(uint8_t attribute) {
    return (attribute & (DOS_ATTR_VOLUME | DOS_ATTR_DIRECTORY | 0xC0)) == 0;
}

// What a handle knows of its drive: nothing once the drive is gone.
template <typename D> struct DriveLink { D* drive = nullptr; };

// One handle's view of an open file; the file itself is the node shared by
// every handle on it.
template <typename D, typename Node> struct NodeHandle : DriveFile {
    std::shared_ptr<DriveLink<D>> link;
    Node* node = nullptr;
    FileAccess access = FileAccess::read;
    ~NodeHandle() override {
        if (node != nullptr && link && link->drive != nullptr) {
            link->drive->release(node);
        }
    }
};

// A new handle on `node`, which counts it.
template <typename D, typename Node>
std::unique_ptr<DriveFile> node_handle(const std::shared_ptr<DriveLink<D>>& link, Node* node, FileAccess access) {
    node->opens++;
    auto file = std::make_unique<NodeHandle<D, Node>>();
    file->link = link;
    file->node = node;
    file->access = access;
    return file;
}

// A handle's end: the node goes from `nodes` when its last handle does.
template <typename Node> void node_release(std::vector<std::unique_ptr<Node>>* nodes, Node* node) {
    node->opens--;
    if (node->opens > 0) {
        return;
    }
    auto it = std::find_if(nodes->begin(), nodes->end(), [node](const auto& n) { return n.get() == node; });
    if (it != nodes->end()) {
        nodes->erase(it);
    }
}

// Closes a handle of `drive`: 0, DosError::bad_handle for a handle closed
// already, DRIVE_CRITICAL when what was written through the node cannot be
// made to reach the device (a close fails then as on a damaged disk).
template <typename D, typename Node>
[[nodiscard]] DosError node_close(D* drive, NodeHandle<D, Node>* f, ImageDevice* device) {
    if (f->node == nullptr) {
        return DosError::bad_handle;
    }
    bool written = f->node->written;
    drive->release(f->node);
    f->node = nullptr;
    // What was written reaches the device before the handle is gone.
    if (written && device_sync(*device) != 0) {
        return DRIVE_CRITICAL;
    }
    return DosError::ok;
}
