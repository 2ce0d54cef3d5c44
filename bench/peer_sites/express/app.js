// The Express site of the benchmarks: the primary forks one worker per thread of the limit (the
// cluster module shares the listening socket between them); each worker has its own pool of
// prepared-statement connections. It serves GET /db, GET /test, files from ROOT/public and the
// fallback page for other paths; with LOG_PATH it logs every request in the combined format.
const cluster = require('cluster');
const workers = Number(process.env.WORKERS);
if (cluster.isPrimary) {
  for (let i = 0; i < workers; i++) cluster.fork();
  cluster.on('exit', (worker, code) => { if (code !== 0) process.exit(code); });
} else {
  const fs = require('fs');
  const path = require('path');
  const express = require('express');
  const mysql = require('mysql2');
  const pool = mysql.createPool({
    host: process.env.DB_HOST, port: Number(process.env.DB_PORT), user: process.env.DB_USER,
    password: process.env.DB_PASSWORD, database: process.env.DB_NAME,
    connectionLimit: Number(process.env.POOL_SIZE),
  });
  const app = express();
  // The only identification is ours, where ours sends it.
  app.disable('x-powered-by');
  if (process.env.LOG_PATH) {
    const morgan = require('morgan');
    app.use(morgan('combined', {stream: fs.createWriteStream(process.env.LOG_PATH, {flags: 'a'})}));
  }
  const root = process.env.ROOT;
  app.use(express.static(path.join(root, 'public')));
  // Files from public go out without the identification headers, as ours do.
  app.use((req, res, next) => {
    res.set('Server', process.env.SERVER_NAME);
    res.set('X-App', process.env.APP_TAGLINE);
    next();
  });
  app.get('/test', (req, res) => res.type('text/plain').send('This is a response'));
  app.get('/db', (req, res) => {
    const id = 1 + Math.floor(Math.random() * Number(process.env.ROWS));
    pool.execute('SELECT id, random_number FROM world WHERE id = ?', [id], (err, rows) => {
      if (err) return res.status(500).json({error: err.message});
      if (rows.length === 0) return res.status(404).json({error: `no row ${id}`});
      res.json({id: rows[0].id, randomNumber: rows[0].random_number});
    });
  });
  const fallback = path.join(root, 'static/templates/404.html');
  app.use((req, res) => res.sendFile(fallback));
  app.listen(Number(process.env.PORT), '127.0.0.1');
}
