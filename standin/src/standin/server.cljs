(ns standin.server
  "The stand-in's HTTP server: Logseq's API on POST /api (bearer token, {method, args}), a control
  endpoint on POST /__control for tests (faults, the recorded requests, the key spelling, what is
  current in the app), and the command line."
  (:require ["http" :as http]
            [clojure.string :as str]
            [standin.api :as api]
            [standin.faults :as faults]
            [standin.graph :as graph]))

;; A request body larger than this is refused; nothing a client sends Logseq comes near it.
(def ^:private max-body-bytes (* 64 1024 1024))

;; The recorded requests are kept up to this number, the oldest dropped first, so that a long
;; benchmark run does not grow the stand-in without bound.
(def ^:private max-records 100000)

(def ^:private usage
  "usage: logseq-standin --token T --graph PATH [--port N] [--spelling logseq|alt]
       [--fault JSON]... [--method M] [--delay-ms N] [--close | --status N | --not-json |
        --error JSON | --null | --body JSON | --stall-ms N]")

;; ---------------------------------------------------------------------------------------------
;; Answers

(defn- send!
  "Writes a whole answer. The socket may be gone already (the client gave up); that is no error
  of the stand-in's."
  [res status content-type body on-done]
  (when-not (.-destroyed res)
    (.writeHead res status #js {"content-type" content-type
                                "content-length" (.byteLength js/Buffer body "utf8")})
    (.end res body (or on-done (fn [])))))

(defn- send-json! [res status value on-done]
  (send! res status "application/json" (or (js/JSON.stringify value) "null") on-done))

(defn- send-stalled!
  "Sends the head and the first half of the body, then the rest after a pause."
  [res text pause-ms on-done]
  (let [body (js/Buffer.from text "utf8")
        first-part (quot (.-length body) 2)]
    (.writeHead res 200 #js {"content-type" "application/json" "content-length" (.-length body)})
    (.write res (.subarray body 0 first-part))
    (js/setTimeout #(when-not (.-destroyed res) (.end res (.subarray body first-part) on-done)) pause-ms)))

(defn- answer-text [state method args]
  (or (js/JSON.stringify (api/answer (:graph @state) method args (:spelling @state))) "null"))

(defn- play!
  "Answers one API call, as the fault says when one applies."
  [state req res method args fault on-done]
  (case (:answer fault)
    "close" (do (.destroy (.-socket req)) (on-done "closed"))
    "status" (send! res (:status fault) "text/plain" (or (:body fault) "") #(on-done (:status fault)))
    "notJson" (send! res 200 "text/plain" (or (:body fault) "<html>this is not JSON</html>") #(on-done 200))
    "error" (send-json! res 200 #js {"error" (:error fault)} #(on-done 200))
    "null" (send-json! res 200 nil #(on-done 200))
    "body" (send-json! res 200 (:body fault) #(on-done 200))
    "raw" (send! res 200 "application/json" (:body fault) #(on-done 200))
    "stall" (send-stalled! res (answer-text state method args) (:stall-ms fault) #(on-done 200))
    (send! res 200 "application/json" (answer-text state method args) #(on-done 200))))

;; ---------------------------------------------------------------------------------------------
;; Requests

(defn- header-pairs
  "The request's headers as received: [name, value] pairs in their order and letter case."
  [req]
  (let [raw (.-rawHeaders req)]
    (into-array (for [i (range 0 (.-length raw) 2)] #js [(aget raw i) (aget raw (inc i))]))))

(defn- record! [state entry]
  (let [records (:records @state)]
    (.push records entry)
    (when (> (.-length records) max-records)
      (.shift records)
      (swap! state update :dropped inc))))

(defn- call-body
  "The {method, args} of an API request body, or nil when it is not such an object."
  [text]
  (let [body (try (js/JSON.parse text) (catch :default _ nil))]
    (when (and (object? body) (string? (aget body "method")) (array? (aget body "args")))
      body)))

(defn- handle-api! [state req res text]
  (let [body (call-body text)
        started (js/performance.now)
        entry #js {"method" (some-> body (aget "method"))
                   "args" (some-> body (aget "args"))
                   "headers" (header-pairs req)}
        on-done (fn [status]
                  (aset entry "status" status)
                  (aset entry "answerMs" (- (js/performance.now) started)))]
    (record! state entry)
    (if-not body
      (send-json! res 400 #js {"error" "the body must be a JSON object with a string method and an array args"}
                  #(on-done 400))
      (let [method (aget body "method")
            args (aget body "args")
            fault (faults/select (:faults @state) method args)
            go! (fn []
                  (try
                    (play! state req res method args fault on-done)
                    (catch :default e
                      (js/console.error "standin: failure while answering" method (.-stack e))
                      (send-json! res 500 #js {"error" (str "stand-in failure: " (ex-message e))} #(on-done 500)))))]
        (if (pos? (:delay-ms fault 0)) (js/setTimeout go! (:delay-ms fault)) (go!))))))

;; ---------------------------------------------------------------------------------------------
;; Control

(defn- control-answer
  "[status answer] for one control request."
  [state body]
  (let [action (when (object? body) (aget body "action"))
        ok (fn [& kvs] [200 (apply js-obj "ok" true kvs)])
        refuse (fn [message] [400 #js {"error" message}])]
    (case action
      "setFault" (let [[fault problem] (faults/parse (aget body "fault"))]
                   (if problem
                     (refuse problem)
                     (do (swap! state update :faults faults/add fault)
                         (ok "faults" (count (:faults @state))))))
      "clearFaults" (do (swap! state assoc :faults []) (ok))
      "takeRequests" (let [{:keys [records dropped]} @state]
                       (swap! state assoc :records #js [] :dropped 0)
                       (ok "requests" records "dropped" dropped))
      "setSpelling" (let [spelling (aget body "spelling")]
                      (if (#{"logseq" "alt"} spelling)
                        (do (swap! state assoc :spelling (keyword spelling)) (ok))
                        (refuse "spelling must be \"logseq\" or \"alt\"")))
      "setCurrent" (let [current (js->clj (aget body "current"))]
                     (if-let [problem (graph/current-problem current)]
                       (refuse problem)
                       (do (swap! state assoc-in [:graph :current] current) (ok))))
      (refuse "action must be one of setFault, clearFaults, takeRequests, setSpelling, setCurrent"))))

(defn- handle-control! [state res text]
  (let [body (try (js/JSON.parse text) (catch :default _ nil))
        [status answer] (control-answer state body)]
    (send-json! res status answer nil)))

;; ---------------------------------------------------------------------------------------------
;; Routing

(defn- authorized?
  "The request carries exactly one authorization header, and it reads exactly \"Bearer <token>\".
  Node keeps only the first of repeated authorization headers, so the raw ones are counted."
  [req token]
  (let [raw (.-rawHeaders req)
        values (for [i (range 0 (.-length raw) 2)
                     :when (= "authorization" (str/lower-case (aget raw i)))]
                 (aget raw (inc i)))]
    (= [(str "Bearer " token)] values)))

(defn- route! [state req res text]
  (let [path (first (str/split (.-url req) #"\?"))
        known? (#{"/api" "/__control"} path)]
    (cond
      (not known?) (send-json! res 404 #js {"error" "not found"} nil)
      (not= "POST" (.-method req)) (send-json! res 405 #js {"error" "only POST is answered"} nil)
      (not (authorized? req (:token @state)))
      (do (when (= path "/api")
            (record! state #js {"method" nil "args" nil "headers" (header-pairs req) "status" 401}))
          (send-json! res 401 #js {"error" "Unauthorized"} nil))
      (= path "/__control") (handle-control! state res text)
      :else (handle-api! state req res text))))

(defn- handle! [state req res]
  (let [chunks #js []
        size (volatile! 0)]
    (.on res "error" (fn [_]))
    (.on req "data" (fn [chunk]
                      (vswap! size + (.-length chunk))
                      (if (> @size max-body-bytes)
                        (do (send-json! res 413 #js {"error" "request body too large"} nil)
                            (.destroy req))
                        (.push chunks chunk))))
    (.on req "end" (fn []
                     (when-not (.-headersSent res)
                       (try
                         (route! state req res (.toString (js/Buffer.concat chunks) "utf8"))
                         (catch :default e
                           (js/console.error "standin: failure while handling" (.-url req) (.-stack e))
                           (when-not (.-headersSent res)
                             (send-json! res 500 #js {"error" (str "stand-in failure: " (ex-message e))} nil)))))))))

;; ---------------------------------------------------------------------------------------------
;; Command line

(defn- fail! [message]
  (js/console.error (str "logseq-standin: " message))
  (js/process.exit 2))

(defn- whole [flag text]
  (if (re-matches #"\d{1,9}" (or text "")) (js/parseInt text 10) (fail! (str flag " needs a whole number"))))

(defn- json-arg [flag text]
  (try (js/JSON.parse text) (catch :default _ (fail! (str flag " needs a JSON value")))))

(defn- parse-args
  "The options; fault flags other than --fault make one fault together."
  [argv]
  (loop [[flag value :as more] argv, opts {:port 0 :spelling :logseq :faults [] :shorthand {}}]
    (let [next2 (drop 2 more), next1 (rest more)
          shorthand (fn [k v] (assoc-in opts [:shorthand k] v))]
      (case flag
        nil opts
        "--port" (recur next2 (assoc opts :port (whole flag value)))
        "--token" (recur next2 (assoc opts :token value))
        "--graph" (recur next2 (assoc opts :graph value))
        "--spelling" (if (#{"logseq" "alt"} value)
                       (recur next2 (assoc opts :spelling (keyword value)))
                       (fail! "--spelling must be logseq or alt"))
        "--fault" (recur next2 (update opts :faults conj (json-arg flag value)))
        "--method" (recur next2 (shorthand "method" value))
        "--delay-ms" (recur next2 (shorthand "delayMs" (whole flag value)))
        "--close" (recur next1 (shorthand "answer" "close"))
        "--status" (recur next2 (-> (shorthand "answer" "status") (assoc-in [:shorthand "status"] (whole flag value))))
        "--not-json" (recur next1 (shorthand "answer" "notJson"))
        "--error" (recur next2 (-> (shorthand "answer" "error") (assoc-in [:shorthand "error"] (json-arg flag value))))
        "--null" (recur next1 (shorthand "answer" "null"))
        "--body" (recur next2 (-> (shorthand "answer" "body") (assoc-in [:shorthand "body"] (json-arg flag value))))
        "--stall-ms" (recur next2 (-> (shorthand "answer" "stall") (assoc-in [:shorthand "stallMs"] (whole flag value))))
        (fail! (str "unknown option " flag "\n" usage))))))

(defn- startup-faults
  "The faults of the command line, checked like those set at run time."
  [{:keys [faults shorthand]}]
  (reduce (fn [acc obj]
            (let [[fault problem] (faults/parse obj)]
              (if problem (fail! (str "bad fault: " problem)) (faults/add acc fault))))
          []
          (cond-> faults (seq shorthand) (conj (clj->js shorthand)))))

(defn -main [& argv]
  (let [{:keys [port token graph spelling] :as opts} (parse-args argv)
        _ (when (str/blank? token) (fail! (str "--token is required\n" usage)))
        _ (when (str/blank? graph) (fail! (str "--graph is required\n" usage)))
        loaded (try (graph/load-graph graph) (catch :default e (fail! (ex-message e))))
        state (atom {:graph loaded :token token :spelling spelling :faults (startup-faults opts)
                     :records #js [] :dropped 0})
        server (http/createServer #(handle! state %1 %2))
        exit! (fn [] (js/process.exit 0))]
    ;; A client pools its connections; Node's default of closing idle ones after 5 s would make a
    ;; pooled connection fail on reuse far more often than a desktop app does.
    (set! (.-keepAliveTimeout server) 120000)
    (set! (.-headersTimeout server) 125000)
    (.on server "error" #(fail! (ex-message %)))
    (.on js/process "SIGTERM" exit!)
    (.on js/process "SIGINT" exit!)
    ;; The stand-in dies with whoever started it: its standard input closes then.
    (.on js/process.stdin "end" exit!)
    (.on js/process.stdin "close" exit!)
    (.resume js/process.stdin)
    (.listen server port "127.0.0.1"
             #(println (str "listening on http://127.0.0.1:" (.-port (.address server)))))
    nil))
