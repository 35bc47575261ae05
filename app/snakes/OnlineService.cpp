/*
 * Gives the engine a room connection that leads to a named server or, without a URL, to a service
 * run in this process. The connection receives a function that makes links, not a finished link,
 * so the embedded service starts only when a link is first wanted. StartEmbedded then fills in
 * url, which stays empty until that moment and serves the later links too.
 */
#include "app/snakes/OnlineService.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "net/native/EmbeddedServer.h"
#include "net/native/WebSocketTransport.h"
#include "online/RoomConnection.h"
#include "services/InstallationId.h"

namespace app {

OnlineService::OnlineService(engine::Engine& e, std::string serverUrl) : url(std::move(serverUrl)) {
    // Decided now, because once StartEmbedded has filled in url the two cases can no longer be
    // told apart by it.
    embedded = url.empty();
    connection = std::make_unique<online::RoomConnection>(e, [this]() -> std::unique_ptr<net::ITransport> {
        // The service object is kept even when its port was taken or the start failed, so the
        // start is tried once and later links reuse url.
        if (embedded && !service) StartEmbedded();
        return std::make_unique<net::WebSocketTransport>(url);
    });
    connection->SetDeviceId(InstallationId::Get(e.Prefs()));
    connection->SetServerLabel(embedded ? "this computer" : url);
}

OnlineService::~OnlineService() {
    // The link goes before the service it may be talking to.
    connection.reset();
    service.reset();
}

void OnlineService::StartEmbedded() {
    service = std::make_unique<net::EmbeddedServer>();
    net::ServerSettings settings = net::EmbeddedServer::DefaultSettings();
    std::string error;
    switch (service->Start(settings, &error)) {
        case net::EmbeddedServer::StartResult::Started:
            engine::Log::Print("Room service started in this game on 127.0.0.1:", service->Port());
            url = "ws://127.0.0.1:" + std::to_string(service->Port()) + "/";
            break;
        case net::EmbeddedServer::StartResult::PortInUse:
            // Another window (or a snakes-server) has it: meet there.
            engine::Log::Print("Room service port ", settings.port, " is taken: joining the service there");
            url = "ws://127.0.0.1:" + std::to_string(settings.port) + "/";
            break;
        case net::EmbeddedServer::StartResult::Failed:
            engine::Log::Warning("The room service could not start in this game: ", error);
            // An address is set here too, so the function that makes links returns a transport in
            // all three cases.
            url = "ws://127.0.0.1:" + std::to_string(settings.port) + "/";
            break;
    }
}

std::string OnlineService::ChosenServer(const std::string& fromCommandLine, engine::Engine& e) {
    if (!fromCommandLine.empty()) return fromCommandLine;
    return e.Prefs().GetString(ServerSettingKey, "");
}

}  // namespace app
