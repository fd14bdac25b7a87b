#pragma once

// Marks the symbols of libqvvcl.so that forms, plug-ins and the host use;
// everything else stays hidden.
#define QV_VCL_EXPORT __attribute__((visibility("default")))
