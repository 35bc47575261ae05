// The peer of the benchmark: a relay room on the Colyseus framework doing
// what the room service does with the game's traffic. Each message (the
// same JSON text the room service receives) is parsed, stamped with its
// sender and sent to the other members of the room.
//
// Usage: node server.js PORT
const { Server, Room } = require("@colyseus/core");
const { WebSocketTransport } = require("@colyseus/ws-transport");

class RelayRoom extends Room {
  onCreate() {
    this.maxClients = 4;
    // The room keeps no state: without this every room would send (empty)
    // state patches 20 times a second, 20,000 timer calls a second at 1000
    // rooms, which a relay room has no use for.
    this.patchRate = null;
    this.onMessage("*", (client, type, message) => {
      let relayed;
      try {
        relayed = JSON.parse(message);
      } catch (e) {
        return;
      }
      relayed.from = client.sessionId;
      this.broadcast(type, JSON.stringify(relayed), { except: client });
    });
  }
}

const port = Number(process.argv[2] || 2567);
const server = new Server({
  transport: new WebSocketTransport({ pingInterval: 15000, pingMaxRetries: 2 }),
  greet: false,
});
server.define("relay", RelayRoom).filterBy(["group"]);
server.listen(port, "127.0.0.1").then(() => console.log(`colyseus relay listening on ${port}`));
process.on("SIGTERM", () => process.exit(0));
