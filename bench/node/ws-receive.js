// Receives COUNT text messages from ws://127.0.0.1:PORT/ws with the npm `ws` client and prints the
// milliseconds from the start of the connection to the last message, decoded to a string as the
// shell's client does. Run by bench_websocket.
const WebSocket = require('ws');

const port = Number(process.argv[2]);
const count = Number(process.argv[3]);
const start = process.hrtime.bigint();
const ws = new WebSocket(`ws://127.0.0.1:${port}/ws`, { perMessageDeflate: false });
let received = 0;
let chars = 0;
ws.on('message', (data, isBinary) => {
  if (isBinary) return;
  chars += data.toString().length;
  if (++received === count) {
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    console.log(`${ms.toFixed(3)} ${chars}`);
    ws.terminate();
  }
});
ws.on('error', (e) => {
  console.error(e.message);
  process.exit(1);
});
