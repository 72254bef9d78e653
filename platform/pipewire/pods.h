#pragma once
// PipeWire's parameters written with its builder's functions (its macros cast as C
// does): the properties of a format or of buffers, one call each. Shared by the
// receiver and the test source that plays a compositor's part.

#include <spa/buffer/meta.h>
#include <spa/param/param.h>
#include <spa/pod/builder.h>

#include <cstdint>
#include <initializer_list>

namespace tessadex::pipewire::pods {

inline void put(spa_pod_builder& b, int value) { spa_pod_builder_int(&b, value); }
inline void put(spa_pod_builder& b, spa_rectangle value) { spa_pod_builder_rectangle(&b, value.width, value.height); }
inline void put(spa_pod_builder& b, spa_fraction value) { spa_pod_builder_fraction(&b, value.num, value.denom); }

// An id: a number that names a thing (a media type, a pixel format).
inline void id(spa_pod_builder& b, std::uint32_t key, std::uint32_t value) {
    spa_pod_builder_prop(&b, key, 0);
    spa_pod_builder_id(&b, value);
}

template <typename Value> void property(spa_pod_builder& b, std::uint32_t key, Value value) {
    spa_pod_builder_prop(&b, key, 0);
    put(b, value);
}

// A range: the value preferred within its bounds.
template <typename Value> void range(spa_pod_builder& b, std::uint32_t key, Value preferred, Value least, Value most) {
    spa_pod_frame choice;
    spa_pod_builder_prop(&b, key, 0);
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Range, 0);
    for (const Value& value : {preferred, least, most}) put(b, value);
    spa_pod_builder_pop(&b, &choice);
}

inline const spa_pod* finished(spa_pod_builder& b, spa_pod_frame& object) {
    return static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &object));
}

// The header on every buffer, whose flags may mark its picture corrupted.
inline const spa_pod* headerMeta(spa_pod_builder& b) {
    spa_pod_frame object;
    spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta);
    id(b, SPA_PARAM_META_type, SPA_META_Header);
    property(b, SPA_PARAM_META_size, int(sizeof(spa_meta_header)));
    return finished(b, object);
}

} // namespace tessadex::pipewire::pods
