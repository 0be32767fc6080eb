// A Merivault server of Node.js's making (libuv's stream server), for the interoperability
// suite: it listens where the console connects, records every byte it reads, and answers as its
// mode says. Its standard output gets "listening" once it is ready.
//   node node_server.js ENDPOINT MODE RECORD_FILE
// Modes: echo (each line: "echo: " and the line), late (the same, held until the next line
// comes, which the console sends only once its wait for the answer is over), long (each line:
// 1023 "x" and 477 "y"), nul ("abc", a NUL, "def"), pieces (each read: "got" and its size),
// close (answers the first line, and closes the connection 50 ms later), halfclose (answers the first
// line, then ends its own side and reads on).
'use strict';
const fs = require('fs');
const net = require('net');

const [endpoint, mode, record] = process.argv.slice(2);

function answers(socket) {
  let pending = Buffer.alloc(0);
  let lines = 0;
  let held = null;
  return (data) => {
    fs.appendFileSync(record, data);
    if (mode === 'pieces') {
      socket.write(`got ${data.length}`);
      return;
    }
    pending = Buffer.concat([pending, data]);
    for (let end = pending.indexOf(10); end !== -1; end = pending.indexOf(10)) {
      const line = pending.subarray(0, end);
      pending = pending.subarray(end + 1);
      lines += 1;
      if ((mode === 'close' || mode === 'halfclose') && lines > 1) {
        continue;
      }
      if (mode === 'long') {
        socket.write('x'.repeat(1023) + 'y'.repeat(477));
      } else if (mode === 'nul') {
        socket.write(Buffer.from('abc\0def', 'latin1'));
      } else if (mode === 'late') {
        if (held !== null) {
          socket.write(held);
        }
        held = Buffer.concat([Buffer.from('echo: '), line]);
      } else {
        socket.write(Buffer.concat([Buffer.from('echo: '), line]));
      }
      if (mode === 'close') {
        // Long after the next command has come, and long before the one after it.
        setTimeout(() => socket.destroy(), 50);
      } else if (mode === 'halfclose' && lines === 1) {
        socket.end();
      }
    }
  };
}

const server = net.createServer({ allowHalfOpen: mode === 'halfclose' }, (socket) => {
  socket.on('data', answers(socket));
  socket.on('error', () => {});
});
if (process.platform !== 'win32' && fs.existsSync(endpoint)) {
  fs.unlinkSync(endpoint);
}
server.listen(endpoint, () => {
  process.stdout.write('listening\n');
});
