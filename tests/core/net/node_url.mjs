// Prints, for each row of the URL table file named on the command line, what
// Node's URL makes of its input: the same members as the row's expectation,
// or {"failure": true}. Comment rows (plain strings) are left out.
import { readFileSync } from 'node:fs';

const rows = JSON.parse(readFileSync(process.argv[2], 'utf8')).filter((row) => typeof row === 'object');
const results = rows.map(({ input }) => {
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
