(ns standin.faults
  "Faults that the stand-in plays in place of, or on top of, an answer, so that tests can see how
  a client copes with a slow, broken or strange Logseq. A fault is a JSON object:

    method       only calls of this API method (absent: every method)
    argContains  only calls with a string argument holding this text (such as a query's words)
    delayMs      wait this long before answering
    answer       what to send instead of the answer:
                   \"close\"    close the connection without an answer
                   \"status\"   the HTTP status in `status`, with `body` (a text) if given
                   \"notJson\"  a body that is not JSON (`body`, a text, if given)
                   \"error\"    {\"error\": the JSON value in `error`}
                   \"null\"     the JSON value null
                   \"body\"     the JSON value in `body`, written as compact JSON
                   \"raw\"      the text in `body`, sent unchanged as a 200 answer (for
                              numbers JSON.parse would round, such as 12.0 or 2^53 + 1)
                   \"stall\"    the real answer, but only part of its body before a pause of
                              `stallMs`, so that a read of the body can time out

  When several faults match a call, the one set last wins; setting a fault with the same method
  and argContains as an earlier one replaces it."
  (:require [clojure.string :as str]))

(def ^:private answers #{"close" "status" "notJson" "error" "null" "body" "raw" "stall"})

(def ^:private known-members #{"method" "argContains" "delayMs" "answer" "status" "body" "error" "stallMs"})

(defn- has? [obj k] (.call (.-hasOwnProperty js/Object.prototype) obj k))

(defn- whole-ms? [x] (and (number? x) (js/Number.isInteger x) (<= 0 x 3600000)))

(defn- problem
  "Why the JSON object is not a fault, or nil."
  [obj]
  (if-not (object? obj)
    "a fault must be a JSON object"
    (let [answer (aget obj "answer")]
      (or (some #(when-not (known-members %) (str "unknown fault member: " %)) (js/Object.keys obj))
          (when (and (has? obj "method") (not (string? (aget obj "method")))) "method must be a string")
          (when (and (has? obj "argContains") (not (string? (aget obj "argContains"))))
            "argContains must be a string")
          (when (and (has? obj "delayMs") (not (whole-ms? (aget obj "delayMs"))))
            "delayMs must be a whole number of milliseconds, at most an hour")
          (when (and (has? obj "answer") (not (answers answer)))
            (str "answer must be one of " (str/join ", " (sort answers))))
          (when (and (not (has? obj "answer")) (not (has? obj "delayMs")))
            "a fault needs delayMs, answer or both")
          (case answer
            "status" (when-not (let [s (aget obj "status")] (and (js/Number.isInteger s) (<= 100 s 599)))
                       "answer status needs status, a whole number from 100 to 599")
            "notJson" nil
            "error" (when-not (has? obj "error") "answer error needs the member error")
            "body" (when-not (has? obj "body") "answer body needs the member body")
            "raw" (when-not (string? (aget obj "body")) "answer raw needs body, a string")
            "stall" (when-not (whole-ms? (aget obj "stallMs")) "answer stall needs stallMs")
            nil)
          (when (and (#{"status" "notJson"} answer) (has? obj "body") (not (string? (aget obj "body"))))
            "body must be a string for this answer")))))

(defn parse
  "[fault nil] for a valid fault object (a parsed JSON value), [nil message] otherwise."
  [obj]
  (if-let [message (problem obj)]
    [nil message]
    [{:method (aget obj "method")
      :arg-contains (aget obj "argContains")
      :delay-ms (or (aget obj "delayMs") 0)
      :answer (aget obj "answer")
      :status (aget obj "status")
      :body (aget obj "body")
      :error (aget obj "error")
      :stall-ms (aget obj "stallMs")
      :json obj}
     nil]))

(defn- selector [fault] [(:method fault) (:arg-contains fault)])

(defn add
  "The fault list with the fault added, replacing one with the same method and argContains."
  [faults fault]
  (conj (filterv #(not= (selector %) (selector fault)) faults) fault))

(defn- matches? [{:keys [method arg-contains]} call-method args]
  (and (or (nil? method) (= method call-method))
       (or (nil? arg-contains)
           (some #(and (string? %) (str/includes? % arg-contains)) (seq args)))))

(defn select
  "The fault that applies to a call, or nil."
  [faults method args]
  (last (filter #(matches? % method args) faults)))
