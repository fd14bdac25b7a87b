#pragma once

// Marks the symbols of libqvplatform.so that hosts, plug-ins and servers use;
// everything else stays hidden.
#define QV_CORE_EXPORT __attribute__((visibility("default")))
