// The benchmark site on Go's net/http: GET /test, files from public/, the fallback page for any
// other path and GET /db (one row by a random id through database/sql's pool), with a log line
// for every request. bench/peers builds it with GOMAXPROCS set to the thread limit.
package main

import (
	"database/sql"
	"encoding/json"
	"fmt"
	"log"
	"math/rand"
	"net/http"
	"os"
	"path"
	"path/filepath"
	"strconv"
	"time"

	_ "github.com/go-sql-driver/mysql"
)

func env(name string) string {
	value, ok := os.LookupEnv(name)
	if !ok {
		log.Fatalf("missing %s", name)
	}
	return value
}

func envInt(name string) int {
	value, err := strconv.Atoi(env(name))
	if err != nil {
		log.Fatalf("%s: %v", name, err)
	}
	return value
}

// statusRecorder keeps what the handler answered for the log line.
type statusRecorder struct {
	http.ResponseWriter
	status int
	bytes  int
}

func (r *statusRecorder) WriteHeader(status int) {
	r.status = status
	r.ResponseWriter.WriteHeader(status)
}

func (r *statusRecorder) Write(data []byte) (int, error) {
	n, err := r.ResponseWriter.Write(data)
	r.bytes += n
	return n, err
}

// logged writes one line per request in the common log format, after the answer.
func logged(logger *log.Logger, next http.Handler) http.Handler {
	return http.HandlerFunc(func(w http.ResponseWriter, r *http.Request) {
		recorder := &statusRecorder{ResponseWriter: w, status: http.StatusOK}
		next.ServeHTTP(recorder, r)
		logger.Printf("%s - - [%s] \"%s %s %s\" %d %d \"-\" \"%s\"", r.RemoteAddr,
			time.Now().Format("02/Jan/2006:15:04:05 -0700"), r.Method, r.URL.RequestURI(), r.Proto,
			recorder.status, recorder.bytes, r.UserAgent())
	})
}

func main() {
	root := env("ROOT")
	server, tagline := env("SERVER_NAME"), env("APP_TAGLINE")
	rows := envInt("ROWS")
	logFile, err := os.OpenFile(env("LOG_PATH"), os.O_WRONLY|os.O_CREATE|os.O_APPEND, 0o644)
	if err != nil {
		log.Fatal(err)
	}
	logger := log.New(logFile, "", 0)

	db, err := sql.Open("mysql", fmt.Sprintf("%s:%s@tcp(%s:%s)/%s", env("DB_USER"),
		env("DB_PASSWORD"), env("DB_HOST"), env("DB_PORT"), env("DB_NAME")))
	if err != nil {
		log.Fatal(err)
	}
	db.SetMaxOpenConns(envInt("POOL_SIZE"))
	db.SetMaxIdleConns(envInt("POOL_SIZE"))
	world, err := db.Prepare("SELECT id, random_number FROM world WHERE id = ?")
	if err != nil {
		log.Fatal(err)
	}

	identify := func(w http.ResponseWriter) {
		w.Header().Set("Server", server)
		w.Header().Set("X-App", tagline)
	}
	public := filepath.Join(root, "public")
	fallback := filepath.Join(root, "static/templates/404.html")
	mux := http.NewServeMux()
	mux.HandleFunc("/test", func(w http.ResponseWriter, r *http.Request) {
		identify(w)
		w.Header().Set("Content-Type", "text/plain; charset=utf-8")
		w.Write([]byte("This is a response"))
	})
	mux.HandleFunc("/db", func(w http.ResponseWriter, r *http.Request) {
		identify(w)
		var id, number int
		if err := world.QueryRow(1+rand.Intn(rows)).Scan(&id, &number); err != nil {
			http.Error(w, err.Error(), http.StatusInternalServerError)
			return
		}
		w.Header().Set("Content-Type", "application/json; charset=utf-8")
		json.NewEncoder(w).Encode(map[string]int{"id": id, "randomNumber": number})
	})
	// Files from public go out as they are; any other path gets the fallback page.
	mux.HandleFunc("/", func(w http.ResponseWriter, r *http.Request) {
		name := filepath.Join(public, path.Clean("/"+r.URL.Path))
		if info, err := os.Stat(name); err == nil && info.Mode().IsRegular() {
			http.ServeFile(w, r, name)
			return
		}
		identify(w)
		http.ServeFile(w, r, fallback)
	})
	log.Fatal(http.ListenAndServe("127.0.0.1:"+env("PORT"), logged(logger, mux)))
}
