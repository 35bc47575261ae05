#include "ui/NameToTextMesh.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/TextMesh.h"
#include "engine/Utf8.h"

void NameToTextMesh::Start() {
    auto* mesh = gameObject->GetComponent<engine::TextMesh>();
    if (!mesh) {
        engine::Log::Warning("NameToTextMesh: no TextMesh on '", engine::Log::Escape(gameObject->Name()), "'");
        return;
    }
    // Names may come from outside (a player's name); a label never shows controls.
    mesh->text = engine::utf8::StripControls(gameObject->Name());
}
