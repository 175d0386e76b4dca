// Prints, for each input of the table file named on the command line, what
// Node's URL makes of it: one JSON object per input, or {"failure": true}.
import { readFileSync } from 'node:fs';

const inputs = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const results = inputs.map((input) => {
  try {
    const u = new URL(input);
    return {
      href: u.href, protocol: u.protocol, username: u.username, password: u.password,
      host: u.host, hostname: u.hostname, port: u.port, pathname: u.pathname,
      search: u.search, hash: u.hash,
    };
  } catch {
    return { failure: true };
  }
});
process.stdout.write(JSON.stringify(results));
